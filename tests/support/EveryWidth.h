#pragma once

#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <initializer_list>

/*  Runs a test's body once at each vector width this processor has, plain C++ first, so a
    test of a vector path states its case once. A failure names the width it happened at; a
    fatal one (an ASSERT in the body) ends the loop as it ends the test; and the widest width
    is back in force afterwards, however the loop ends.

        testwidths::atEveryWidth ([&] (vectorwidth::Width width) { ... });
*/
namespace testwidths
{
    template <typename Body>
    void atEveryWidth (Body&& body)
    {
        using vectorwidth::Width;
        struct Restore
        {
            ~Restore() { vectorwidth::force (vectorwidth::widest()); }
        } restore;
        for (Width width : { Width::plain, Width::two, Width::four, Width::eight })
        {
            if (! vectorwidth::force (width))
                continue;
            SCOPED_TRACE (vectorwidth::nameOf (width));
            body (width);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}
