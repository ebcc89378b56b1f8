#pragma once

#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <initializer_list>

/*  Runs a test's body once at each vector width this processor has, plain C++ first, so a
    test of a vector path states its case once. A failure names the width it happened at; a
    fatal one (an ASSERT in the body) ends the loop as it ends the test; and the widest width
    is back in force afterwards, however the loop ends.

        testwidths::atEveryWidth ([&] (vectorwidth::Width width) { ... });

    atEveryLaneWidth skips the plain path, for tests that take it as their reference.
*/
namespace testwidths
{
    /** The widths in `widths` this processor has, each in force in turn for the body. */
    template <typename Body>
    void atWidths (std::initializer_list<vectorwidth::Width> widths, Body&& body)
    {
        struct Restore
        {
            ~Restore() { vectorwidth::force (vectorwidth::widest()); }
        } restore;
        for (vectorwidth::Width width : widths)
        {
            if (! vectorwidth::force (width))
                continue;
            SCOPED_TRACE (vectorwidth::nameOf (width));
            body (width);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }

    template <typename Body>
    void atEveryWidth (Body&& body)
    {
        using vectorwidth::Width;
        atWidths ({ Width::plain, Width::two, Width::four, Width::eight }, body);
    }

    /** The vector paths alone, two lanes and up: for tests whose reference is the plain path. */
    template <typename Body>
    void atEveryLaneWidth (Body&& body)
    {
        using vectorwidth::Width;
        atWidths ({ Width::two, Width::four, Width::eight }, body);
    }
}
