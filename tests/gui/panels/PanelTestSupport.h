#pragma once

// Shared by the panel tests: the framework's GUI side, a desktop window to count real paints
// in, snapshots and a pump for the message loop.
#include "gui/KolvoFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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

/** Mouse events through the window's peer, as the system would deliver them: the framework's
    whole path runs (hit tests, mouse listeners, the buttons' click handling). */
class Mouse
{
public:
    explicit Mouse (juce::Component& windowComponent) : window (windowComponent) {}

    void move (juce::Point<int> p) { send (p, {}); }
    void press (juce::Point<int> p) { send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }
    void release (juce::Point<int> p) { send (p, {}); }
    void drag (juce::Point<int> p) { send (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }

    void click (juce::Point<int> p)
    {
        move (p);
        press (p);
        release (p);
    }

    /** A click at the centre of a component inside the window. */
    void click (juce::Component& c) { click (window.getLocalPoint (&c, c.getLocalBounds().getCentre())); }

private:
    void send (juce::Point<int> p, juce::ModifierKeys mods)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return;
        time += 20;
        juce::ModifierKeys::currentModifiers = mods; // as the platform layer does before it dispatches
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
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

/** The GUI side of the framework, from the first panel test to the end of the test run.
    It is shut down inside RUN_ALL_TESTS, before the program's static objects go. */
class GuiEnvironment : public ::testing::Environment
{
public:
    static void ensure()
    {
        if (instance == nullptr)
            ::testing::AddGlobalTestEnvironment (instance = new GuiEnvironment());
        if (instance->gui == nullptr)
        {
            instance->gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            KolvoFont::installAsDefault();
        }
    }

    void TearDown() override { gui.reset(); }

private:
    inline static GuiEnvironment* instance = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline void ensureGui() { GuiEnvironment::ensure(); }

struct GuiTest : ::testing::Test
{
    void SetUp() override { ensureGui(); }
};
} // namespace paneltest
