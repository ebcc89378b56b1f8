#pragma once

// A small harness for editor tests: a component in a real top-level window, driven by mouse,
// wheel and key events injected through the window's peer (as the window system would deliver
// them), message-loop waits with deadlines, and snapshots compared with expected pictures.
// The tests need a display: scripts/test-all.sh starts Xvfb with a window manager; by hand,
//   xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'twm & sleep 0.5; build/tests/kolvo_editor_tests'

#include "gui/Images.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace EditorHarness
{
// Runs the message loop for about ms milliseconds (timers, async updates, repaints).
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until the condition holds or the deadline passes; returns the condition.
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();
        pump (5);
    }
    return true;
}

inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys none {};

// A top-level window on the desktop whose only child, at (0, 0), is the component under test.
// Positions are in the component's coordinates.
class Window
{
public:
    explicit Window (juce::Component& content, juce::Point<int> topLeft = { 40, 40 })
        : component (content)
    {
        parkRealPointer();
        holder.setOpaque (true);
        holder.setBounds (topLeft.x, topLeft.y, juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight()));
        holder.addAndMakeVisible (content);
        content.setTopLeftPosition (0, 0);
        holder.addToDesktop (0);
        holder.setVisible (true);
        clock = juce::Time::currentTimeMillis();
        leave();
        pump (30);
    }

    ~Window()
    {
        leave();
        holder.removeChildComponent (&component);
        holder.removeFromDesktop();
    }

    juce::ComponentPeer& peer() { return *holder.getPeer(); }
    juce::Component& top() { return holder; }

    // Mouse events. Every press starts a new click (far apart in time from the last one) unless
    // it is the second half of doubleClick.
    void move (juce::Point<float> p) { send (p, none); }
    // Moves the mouse off the window. The mouse stays where the last event left it, and a
    // window opened under it would be entered at once.
    void leave() { send (component.getLocalPoint (&holder, juce::Point<float> (-500.0f, -500.0f)), none); }
    void press (juce::Point<float> p, juce::ModifierKeys mods = left)
    {
        clock += 1000;
        send (p, mods);
    }
    void release (juce::Point<float> p, juce::ModifierKeys keys = none)
    {
        send (p, keys.withoutMouseButtons());
    }
    void click (juce::Point<float> p, juce::ModifierKeys mods = left)
    {
        move (p);
        press (p, mods);
        release (p, mods.withoutMouseButtons());
    }
    void doubleClick (juce::Point<float> p)
    {
        click (p);
        clock += 50;
        send (p, left);
        send (p, none);
    }
    // Presses at from, moves in steps to to, and releases there.
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = left, int steps = 20)
    {
        move (from);
        press (from, mods);
        for (int i = 1; i <= steps; ++i)
            send (from + (to - from) * ((float) i / (float) steps), mods);
        release (to, mods.withoutMouseButtons());
    }
    // One wheel notch is deltaY = 1 (JUCE's units: about 0.15 of a slider's range).
    void wheel (juce::Point<float> p, float deltaY, float deltaX = 0.0f)
    {
        move (p);
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        clock += 100;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, toPeer (p), clock, details);
    }

    // Key presses go to the focused component, as the window system's would.
    bool key (const juce::KeyPress& k)
    {
        // As for the mouse, the window system sets the modifier state first.
        const auto before = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = k.getModifiers();
        const bool used = peer().handleKeyPress (k);
        juce::ModifierKeys::currentModifiers = before;
        return used;
    }
    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress (0, juce::ModifierKeys(), c));
    }

private:
    juce::Point<float> toPeer (juce::Point<float> p) const
    {
        return holder.getLocalPoint (&component, p);
    }

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        // The window system sets the modifier state before it hands the peer an event.
        juce::ModifierKeys::currentModifiers = mods;
        clock += 2;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (p), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 clock);
    }

    // Real pointer events would mix with the injected ones: keep the pointer off the windows.
    static void parkRealPointer()
    {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (2, 2));
    }

    struct Holder : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1e2024)); }
    };

    juce::Component& component;
    Holder holder;
    juce::int64 clock = 0;
};

// The component as it paints itself (children included), at scale 1.
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// What a look draws for a picture stretched into dest, on a canvas of the given size.
inline juce::Image render (const juce::Image& picture, juce::Rectangle<float> dest, int width, int height)
{
    juce::Image canvas (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (canvas);
    Images::drawStretched (g, picture, dest);
    return canvas;
}

// Mean absolute difference per channel (0 to 255) of two images of the same size; 255 when
// the sizes differ.
inline double difference (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getWidth() == 0)
        return 255.0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = da.getPixelColour (x, y);
            const auto cb = db.getPixelColour (x, y);
            sum += std::abs ((int) ca.getRed() - (int) cb.getRed()) + std::abs ((int) ca.getGreen() - (int) cb.getGreen())
                 + std::abs ((int) ca.getBlue() - (int) cb.getBlue()) + std::abs ((int) ca.getAlpha() - (int) cb.getAlpha());
        }
    return sum / (4.0 * a.getWidth() * a.getHeight());
}

// The frame whose stretched picture matches the snapshot best (-1 for no frames).
inline int closestFrame (const juce::Image& shot, const std::vector<juce::Image>& frames, juce::Rectangle<float> dest)
{
    int best = -1;
    double bestDiff = 1e9;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const double d = difference (shot, render (frames[i], dest, shot.getWidth(), shot.getHeight()));
        if (d < bestDiff)
        {
            bestDiff = d;
            best = (int) i;
        }
    }
    return best;
}

// True when no pixel of the image is visible.
inline bool isBlank (const juce::Image& image)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (d.getPixelColour (x, y).getAlpha() != 0)
                return false;
    return true;
}

// The folder for snapshots: $KOLVO_SNAPSHOT_DIR, or the build's snapshots folder.
inline juce::File snapshotFolder()
{
    if (const char* dir = std::getenv ("KOLVO_SNAPSHOT_DIR"); dir != nullptr && *dir != 0)
        return juce::File (juce::String::fromUTF8 (dir));
#ifdef KOLVO_SNAPSHOT_DEFAULT_DIR
    return juce::File (KOLVO_SNAPSHOT_DEFAULT_DIR);
#else
    return juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
#endif
}

// Saves the image as <name>.png in the snapshot folder; returns the file (or {} on failure).
inline juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    auto folder = snapshotFolder();
    if (! folder.createDirectory())
        return {};
    auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return {};
    return file;
}

// Grabs the whole screen (ImageMagick's import, which scripts/setup.sh installs) into
// <name>.png in the snapshot folder; {} when the grab fails.
inline juce::File saveScreenGrab (const juce::String& name)
{
    auto folder = snapshotFolder();
    if (! folder.createDirectory())
        return {};
    auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
    file.deleteFile();
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }, 0)
        || ! import.waitForProcessToFinish (10000) || import.getExitCode() != 0 || ! file.existsAsFile())
        return {};
    return file;
}
} // namespace EditorHarness
