#pragma once

// Shared by the panel tests: the framework's GUI side, a desktop window to count real paints
// in, snapshots and a pump for the message loop.
#include "gui/KolvoFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace paneltest
{
inline void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

/** A top-level window holding one component at a size, shown on the desktop. */
class ShownWindow
{
public:
    ShownWindow (juce::Component& content, int width, int height)
    {
        holder.setSize (width, height);
        holder.addAndMakeVisible (content);
        content.setBounds (0, 0, width, height);
        holder.setOpaque (true);
        holder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        holder.setVisible (true);
        holder.setTopLeftPosition (50, 50);
    }

    ~ShownWindow()
    {
        holder.removeFromDesktop();
        holder.removeAllChildren();
    }

    juce::Component& window() noexcept { return holder; }

private:
    struct Holder : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1e2024)); }
    } holder;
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

/** Writes a PNG under $KOLVO_SNAPSHOT_DIR when it is set; nothing otherwise. */
inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const char* dir = std::getenv ("KOLVO_SNAPSHOT_DIR");
    if (dir == nullptr || *dir == 0)
        return;

    const juce::File folder (dir);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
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

/** The GUI side of the framework for the whole binary, made on first use. */
inline void ensureGui()
{
    static juce::ScopedJuceInitialiser_GUI gui;
    static const bool fontInstalled = [] { KolvoFont::installAsDefault(); return true; }();
    (void) fontInstalled;
}

struct GuiTest : ::testing::Test
{
    void SetUp() override { ensureGui(); }
};
} // namespace paneltest
