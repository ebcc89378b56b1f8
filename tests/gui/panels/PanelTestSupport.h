#pragma once

// Shared by the panel tests, on top of the editor harness: a shown window with the component
// at a size, mouse events through its peer, snapshots over the panel colour, message pumps.
#include "gui/EditorHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace paneltest
{
inline void pump (int milliseconds) { EditorHarness::pump (milliseconds); }

inline bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

/** The component at a size in a real top-level window on the desktop. */
class ShownWindow
{
public:
    ShownWindow (juce::Component& content, int width, int height)
    {
        content.setSize (width, height);
        harness = std::make_unique<EditorHarness::Window> (content);
    }

    /** The window's own component; the content sits at its (0, 0). */
    juce::Component& window() noexcept { return harness->top(); }
    EditorHarness::Window& events() noexcept { return *harness; }

private:
    std::unique_ptr<EditorHarness::Window> harness;
};

/** Mouse events in the content's coordinates, through the window's peer: the framework's
    whole path runs (hit tests, mouse listeners, the buttons' click handling). */
class Mouse
{
public:
    explicit Mouse (ShownWindow& w) : window (w) {}

    void move (juce::Point<int> p) { window.events().move (p.toFloat()); }
    void press (juce::Point<int> p) { window.events().press (p.toFloat()); }
    void release (juce::Point<int> p) { window.events().release (p.toFloat()); }
    void click (juce::Point<int> p) { window.events().click (p.toFloat()); }

    /** A click at the centre of a component inside the window. */
    void click (juce::Component& c) { click (window.window().getLocalPoint (&c, c.getLocalBounds().getCentre())); }

private:
    ShownWindow& window;
};

/** The component drawn over the panel colour, as it would sit on the face. */
inline juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1e2024));
    c.paintEntireComponent (g, true);
    return image;
}

inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    EditorHarness::saveSnapshot (image, name);
}

/** True when no pixel of the image differs from the first one. */
inline bool isUniform (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return false;
    return true;
}

/** The framework's GUI side comes from the editor tests' environment. */
struct GuiTest : ::testing::Test
{
};
} // namespace paneltest
