// A modulation connection made by hand in the real editor, heard through the VST3 host. The
// editor lives in the bundle with its own JUCE, so it is driven the way a user drives it: the
// pointer moved and clicked on the display (XTest) at the places the face's layout gives the
// Sources and Targets lists, their rows and a row's amount knob. What the clicks did is read
// back through the host (the state's MODMATRIX child, the amount parameter) and heard in 16
// held voices with the mod wheel down and up.
#include "plugin/SoundFixture.h"
#include "core/ModRoutingTable.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
//==============================================================================================
// Where things are, in editor pixels at the design size (1033 x 654), following the face's
// layout rules: every value truncated toward zero as the components place themselves.
struct Box
{
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    Box inside (int px, int py) const { return { x + px, y + py, 0, 0 }; }
};

constexpr int editorWidth = 1033, editorHeight = 654;

Box scaledDesign (float x, float y, float w, float h)
{
    const float sx = 0.5f * (float) editorWidth / 1033.0f, sy = 0.5f * (float) editorHeight / 654.0f;
    return { (int) (x * sx), (int) (y * sy), (int) (w * sx), (int) (h * sy) };
}

// The matrix in its closed place on the 2066 x 1308 design grid.
Box matrixBox() { return scaledDesign (1365.0f, 585.0f, 502.0f, 590.0f); }

// A dropdown inside the matrix: Sources takes the left 40 %, Targets the rest.
Box dropdownBox (bool targets)
{
    const auto m = matrixBox();
    const double w = m.w, h = m.h;
    return targets ? Box { m.x + (int) (0.4 * w), m.y + (int) (0.025 * h), (int) (0.6 * w), (int) (0.975 * h) }
                   : Box { m.x, m.y + (int) (0.025 * h), (int) (0.4 * w), (int) (0.975 * h) };
}

Box headerBox (bool targets)
{
    const auto d = dropdownBox (targets);
    return { d.x + (int) (0.01 * d.w), d.y, d.w - (int) (0.01 * d.w), (int) (0.07 * d.h) };
}

// Row `index` of an open list: below the header, below the search bar in Targets, ten rows
// filling the view.
Box rowBox (bool targets, int index)
{
    const auto d = dropdownBox (targets);
    const int top = (int) (0.07 * d.h);
    const int search = targets ? std::min (d.h - top, 28) : 0;
    const int rowHeight = std::max ((d.h - top - search) / 10, 1);
    return { d.x, d.y + top + search + index * rowHeight, d.w, rowHeight };
}

// The part of a row that toggles it (left of its amount knob), and the middle of the knob's
// picture, which sits at the left of the knob's area (its value label shows to the right).
Box rowTickSpot (const Box& row) { return row.inside ((int) (0.25 * row.w), row.h / 2); }
Box rowKnobSpot (const Box& row) { return row.inside ((int) (0.55 * row.w) + (int) (0.8 * row.h) / 2, row.h / 2); }

// The strip of target tags, one per destination of the shown source that is connected.
Box targetTagsBox()
{
    const auto m = matrixBox();
    const double w = m.w, h = m.h;
    return { m.x + (int) (0.04 * w), m.y + (int) (0.105 * h), (int) (0.92 * w), (int) (0.105 * h) };
}

constexpr int wheelSourceRow = 6;   // "Mod Wheel" in the Sources list
constexpr int cutoffTargetRow = 4;  // "VCF1 Freq" among the wheel's destinations
const char* const cutoffTarget = "VCF1 Freq";

//==============================================================================================
// The display as a user's hands and eyes: pointer, button and the screen's pixels.
class Screen
{
public:
    Screen()
    {
        const char* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == 0)
            return;
        display = XOpenDisplay (nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (display != nullptr && ! XTestQueryExtension (display, &event, &error, &major, &minor))
        {
            XCloseDisplay (display);
            display = nullptr;
        }
    }

    ~Screen()
    {
        if (display != nullptr)
        {
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XCloseDisplay (display);
        }
    }

    bool usable() const noexcept { return display != nullptr; }

    // Where a window's top-left corner is on the screen, past any window manager frame.
    bool originOf (juce::Component& window, int& x, int& y)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;
        const auto id = (Window) (juce::pointer_sized_int) peer->getNativeHandle();
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, id, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;
        Window child = 0;
        return XTranslateCoordinates (display, id, DefaultRootWindow (display), 0, 0, &x, &y, &child) != 0;
    }

    void moveTo (int x, int y)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XFlush (display);
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
    }

    // The screen's pixels in a rectangle, as 0xRRGGBB.
    std::vector<juce::uint32> grab (int x, int y, int w, int h)
    {
        std::vector<juce::uint32> pixels;
        auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        pixels.reserve ((size_t) (w * h));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                pixels.push_back ((juce::uint32) XGetPixel (image, i, j) & 0xffffffu);
        XDestroyImage (image);
        return pixels;
    }

private:
    ::Display* display = nullptr;
};

// The mean difference per colour channel of two grabs of one rectangle (255: nothing alike).
double difference (const std::vector<juce::uint32>& a, const std::vector<juce::uint32>& b)
{
    if (a.size() != b.size() || a.empty())
        return 255.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : { 0, 8, 16 })
            sum += std::abs ((int) ((a[i] >> shift) & 0xff) - (int) ((b[i] >> shift) & 0xff));
    return sum / (3.0 * (double) a.size());
}

struct HostWindow : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

juce::File screenshotFolder()
{
    const char* dir = std::getenv ("KOLVO_SNAPSHOT_DIR");
    auto folder = dir != nullptr && *dir != 0 ? juce::File (dir) : juce::File (KOLVO_SNAPSHOT_DEFAULT_DIR);
    folder.createDirectory();
    return folder;
}

//==============================================================================================
struct ModMatrixEditorThroughHost : testhost::SoundFixture
{
    // 16 notes, one per voice, played as sines: twelve notes cover every pitch class, so some
    // of the 16 lie whole octaves apart, and a ramp's harmonics of the lower ones (and other
    // harmonics within a few hertz, such as 392 Hz x 12 beside 4699 Hz) would beat with the
    // higher ones' fundamentals. The sine's overtones are weak and miss every other note, so
    // each reading belongs to one voice.
    static constexpr int voices = 16;
    static int noteOf (int voice) { return voice < 12 ? 62 + voice : 110 + voice - 12; }

    Screen screen;
    HostWindow window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int originX = 0, originY = 0;
    int step = 0;

    void SetUp() override
    {
        if (! screen.usable())
            GTEST_SKIP() << "no display with the XTest extension";

        ASSERT_TRUE (host.load()) << host.getError();
        set ("bd_klv_vco1tof1_b", 1);
        set ("bd_klv_vco1wave_s", 1);   // a sine: the fundamental alone, which the cutoff can take
        set ("bd_klv_vcf1freq_s", 3000);
        set ("bd_klv_eg1stn_s", 1);
        set ("bd_klv_noilevel_s", -90);
        set ("bd_klv_playingmode_s", 1);   // poly: one voice per held note
        set ("bd_klv_vco1gain_s", -12);     // 16 voices well below full scale
        render (0.5); // voice 0 runs between notes: its wave levels glide to the sine first

        editor.reset (host.getPlugin().createEditor());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getWidth(), editorWidth);
        ASSERT_EQ (editor->getHeight(), editorHeight);
        window.addAndMakeVisible (*editor);
        window.setBounds (40, 40, editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (false);

        ASSERT_TRUE (waitUntil ([this] { return screen.originOf (window, originX, originY); }, 10000))
            << "the host window never showed on the screen";
        // The face is drawn once the matrix's place is no longer one flat colour.
        ASSERT_TRUE (waitUntil ([this] {
            const auto pixels = grabBox (matrixBox());
            return std::any_of (pixels.begin(), pixels.end(), [&] (auto p) { return p != pixels.front(); });
        }, 10000)) << "the editor never drew its face";
        // The window manager may still move the window into its frame: wait until it stays.
        int lastX = -1, lastY = -1, still = 0;
        ASSERT_TRUE (waitUntil ([&] {
            if (! screen.originOf (window, originX, originY))
                return false;
            still = originX == lastX && originY == lastY ? still + 1 : 0;
            lastX = originX;
            lastY = originY;
            return still >= 10;
        }, 10000)) << "the host window never came to rest";
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            window.removeChildComponent (editor.get());
            window.removeFromDesktop();
            editor.reset();
            testhost::pumpMessages (100);
        }
    }

    //==========================================================================================
    // Runs the host's message loop (which also runs the plug-in's) until the condition holds.
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 8000)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            testhost::pumpMessages (20);
        }
        return true;
    }

    std::vector<juce::uint32> grabBox (const Box& b) { return screen.grab (originX + b.x, originY + b.y, b.w, b.h); }

    // Keeps a picture of the window after each step, for a person to see where clicks landed.
    void snapshot (const juce::String& what)
    {
        auto pixels = screen.grab (originX, originY, editorWidth, editorHeight);
        if (pixels.empty())
            return;
        juce::Image image (juce::Image::RGB, editorWidth, editorHeight, false);
        for (int y = 0; y < editorHeight; ++y)
            for (int x = 0; x < editorWidth; ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000u | pixels[(size_t) (y * editorWidth + x)]));
        const juce::String test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        auto file = screenshotFolder().getChildFile ("modmatrix-" + test.fromLastOccurrenceOf ("_", false, false).substring (0, 24)
                                                     + "-" + juce::String (++step).paddedLeft ('0', 2) + "-" + what + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    void pointAt (const Box& spot)
    {
        screen.moveTo (originX + spot.x, originY + spot.y);
        testhost::pumpMessages (60);
    }

    void click (const Box& spot)
    {
        pointAt (spot);
        screen.button (true);
        testhost::pumpMessages (60);
        screen.button (false);
        testhost::pumpMessages (60);
    }

    // Presses on a spot and drags down by `pixels` in small steps, as a hand would.
    void dragDown (const Box& spot, int pixels)
    {
        pointAt (spot);
        screen.button (true);
        testhost::pumpMessages (60);
        for (int moved = 10; moved <= pixels; moved += 10)
        {
            screen.moveTo (originX + spot.x, originY + spot.y + moved);
            testhost::pumpMessages (15);
        }
        testhost::pumpMessages (60);
        screen.button (false);
        testhost::pumpMessages (60);
    }

    // Clicks a list's header and waits until the list below it has changed on the screen.
    bool toggleList (bool targets)
    {
        const auto below = rowBox (targets, 0);
        const auto before = grabBox ({ below.x, below.y, below.w, below.h * 5 });
        click (headerBox (targets).inside (headerBox (targets).w / 2, headerBox (targets).h / 2));
        return waitUntil ([&] { return difference (grabBox ({ below.x, below.y, below.w, below.h * 5 }), before) > 2.0; });
    }

    //==========================================================================================
    std::unique_ptr<juce::XmlElement> state()
    {
        auto xml = host.getStateXml();
        return xml != nullptr ? std::move (xml) : std::make_unique<juce::XmlElement> ("NONE");
    }

    static const juce::XmlElement* wheelChild (const juce::XmlElement& xml)
    {
        const auto* matrix = xml.getChildByName ("MODMATRIX");
        return matrix != nullptr ? matrix->getChildByAttribute ("src", "WHEEL") : nullptr;
    }

    static bool connectedInState (const juce::XmlElement& xml)
    {
        const auto* src = wheelChild (xml);
        return src != nullptr && src->getBoolAttribute ("con_VCF1_Freq", false);
    }

    static juce::String lastSourceInState (const juce::XmlElement& xml)
    {
        const auto* matrix = xml.getChildByName ("MODMATRIX");
        return matrix != nullptr ? matrix->getStringAttribute ("lastSource") : juce::String();
    }

    static juce::String amountID() { return makeModAmountParamID ("WHEEL", cutoffTarget); }

    //==========================================================================================
    // The fundamental's level of every held note, found at the spectrum's peak within 1.5 %
    // of where the loudest peak near the note's nominal pitch was found with the wheel down,
    // and read as the power of the window's main lobe around it: the oscillators drift, and a
    // peak bin alone would read up to a decibel lower when the pitch falls between two bins.
    std::vector<double> fundamentals (const std::vector<double>& nominal)
    {
        render (0.25);   // the wheel and the cutoff settle
        constexpr int order = 15;
        constexpr int lobe = 4; // the main lobe's half width, in bins
        auto x = render ((double) (1 << order) / rate + 0.01);
        x.resize ((size_t) 1 << order);
        const auto spectrum = measure::spectrum (x, order);
        const int bins = (int) spectrum.size();
        const double binHz = rate / (double) (1 << order);
        std::vector<double> levels;
        for (double f : nominal)
        {
            int peak = (int) (f * 0.985 / binHz);
            for (int bin = peak; bin <= (int) (f * 1.015 / binHz) + 1 && bin < bins; ++bin)
                if (spectrum[(size_t) bin] > spectrum[(size_t) peak])
                    peak = bin;
            double power = 0.0;
            for (int bin = std::max (peak - lobe, 1); bin <= std::min (peak + lobe, bins - 1); ++bin)
                power += spectrum[(size_t) bin] * spectrum[(size_t) bin];
            levels.push_back (std::sqrt (power));
        }
        return levels;
    }

    // The fundamentals with the wheel down and at its top, the wheel left down afterwards.
    void wheelDownAndUp (const std::vector<double>& nominal, std::vector<double>& down, std::vector<double>& up)
    {
        send (juce::MidiMessage::controllerEvent (1, 1, 0));
        down = fundamentals (nominal);
        send (juce::MidiMessage::controllerEvent (1, 1, 127));
        up = fundamentals (nominal);
        send (juce::MidiMessage::controllerEvent (1, 1, 0));
    }

    // Every voice's fundamental falls by more than 12 dB with the wheel up (follows) or stays
    // within 1.5 dB (does not follow).
    void expectWheel (const std::vector<double>& nominal, bool follows, const char* when)
    {
        std::vector<double> down, up;
        wheelDownAndUp (nominal, down, up);
        for (int v = 0; v < voices; ++v)
        {
            ASSERT_GT (down[(size_t) v], 1.0e-4) << when << ": voice " << v << " is silent";
            const double dB = 20.0 * std::log10 (std::max (up[(size_t) v], 1.0e-12) / down[(size_t) v]);
            if (follows)
                EXPECT_LT (dB, -12.0) << when << ": note " << noteOf (v) << " does not follow the wheel";
            else
                EXPECT_NEAR (dB, 0.0, 1.5) << when << ": note " << noteOf (v) << " follows the wheel";
        }
    }

    // Where each held note's fundamental lies: the loudest peak within 3 % of 440 Hz x its
    // equal-tempered distance from A at the synthesizer's octave, searched over the
    // candidates the range setting may give.
    std::vector<double> findPitches()
    {
        render (0.3);
        constexpr int order = 15;
        auto x = render ((double) (1 << order) / rate + 0.01);
        x.resize ((size_t) 1 << order);
        const auto spectrum = measure::spectrum (x, order);
        const double binHz = rate / (double) (1 << order);
        std::vector<double> found;
        for (int v = 0; v < voices; ++v)
        {
            const double f = 440.0 * std::pow (2.0, (noteOf (v) - 69) / 12.0) / 4.0;
            int peak = (int) (f * 0.97 / binHz);
            for (int bin = peak; bin <= (int) (f * 1.03 / binHz) + 1; ++bin)
                if (spectrum[(size_t) bin] > spectrum[(size_t) peak])
                    peak = bin;
            found.push_back ((double) peak * binHz);
        }
        return found;
    }

    //==========================================================================================
    std::vector<double> pitches;
    std::vector<juce::uint32> tagsUnconnected, tagsConnected;

    // Holds the 16 notes and finds where their fundamentals lie.
    void holdNotes()
    {
        juce::MidiBuffer notes;
        for (int v = 0; v < voices; ++v)
            notes.addEvent (juce::MidiMessage::noteOn (1, noteOf (v), 0.8f), 0);
        render (0.2, notes);
        pitches = findPitches();
    }

    // By hand: the mod wheel chosen in Sources, VCF1 Freq ticked in Targets, its amount knob
    // dragged all the way down, the list closed again. Keeps pictures of the target tags
    // without and with the connection.
    void connectByHand()
    {
        ASSERT_TRUE (toggleList (false)) << "the Sources list did not open";
        snapshot ("sources-open");
        click (rowTickSpot (rowBox (false, wheelSourceRow)));
        ASSERT_TRUE (waitUntil ([this] { return lastSourceInState (*state()) == "WHEEL"; }))
            << "the click on the Sources list did not choose the mod wheel";
        testhost::pumpMessages (200);
        tagsUnconnected = grabBox (targetTagsBox());
        snapshot ("wheel-chosen");

        ASSERT_TRUE (toggleList (true)) << "the Targets list did not open";
        snapshot ("targets-open");
        click (rowTickSpot (rowBox (true, cutoffTargetRow)));
        ASSERT_TRUE (waitUntil ([this] { return connectedInState (*state()); }))
            << "ticking VCF1 Freq did not write the connection into the state";
        snapshot ("cutoff-ticked");

        // Ticked with its amount still at zero: connected, with nothing to hear yet.
        EXPECT_EQ (host.getParameterPlain (amountID()), 0.0f);

        dragDown (rowKnobSpot (rowBox (true, cutoffTargetRow)), 400);
        ASSERT_TRUE (waitUntil ([this] { return host.getParameterPlain (amountID()) < -990.0f; }))
            << "dragging the amount knob left " << amountID() << " at " << host.getParameterPlain (amountID());
        snapshot ("amount-down");

        ASSERT_TRUE (toggleList (true)) << "the Targets list did not close";
        testhost::pumpMessages (200);
        tagsConnected = grabBox (targetTagsBox());
        snapshot ("targets-closed");
        EXPECT_GT (difference (tagsConnected, tagsUnconnected), 2.0) << "no target tag shows the connection";
    }

    // One click on the VCF1 Freq row of the Targets list, opened for it and closed after.
    void clickCutoffRow()
    {
        ASSERT_TRUE (toggleList (true)) << "the Targets list did not open";
        click (rowTickSpot (rowBox (true, cutoffTargetRow)));
        testhost::pumpMessages (100);
        ASSERT_TRUE (toggleList (true)) << "the Targets list did not close";
        testhost::pumpMessages (200);
    }

    bool tagsShow (const std::vector<juce::uint32>& expected)
    {
        return waitUntil ([&] { return difference (grabBox (targetTagsBox()), expected) < 1.0; }, 3000);
    }
};
} // namespace

TEST_F (ModMatrixEditorThroughHost, ConnectionTickedByHandIsHeardInEveryVoiceUntilUnticked)
{
    holdNotes();
    snapshot ("opened");
    expectWheel (pitches, false, "nothing connected");

    connectByHand();
    if (HasFatalFailure())
        return;

    // The saved state carries the connection and the amount; the wheel's other destinations
    // are written too, as not connected.
    {
        const auto xml = state();
        EXPECT_TRUE (connectedInState (*xml));
        EXPECT_LT (testhost::PluginHost::stateValueOf (*xml, amountID()), -990.0);
        const auto* src = wheelChild (*xml);
        ASSERT_NE (src, nullptr);
        EXPECT_TRUE (src->hasAttribute ("con_VCF2_Freq"));
        EXPECT_FALSE (src->getBoolAttribute ("con_VCF2_Freq", true));
    }
    expectWheel (pitches, true, "ticked");

    // Unticked by hand: the plain sound again, whatever the amount, and the tag gone.
    clickCutoffRow();
    EXPECT_TRUE (waitUntil ([this] { return ! connectedInState (*state()); }))
        << "unticking VCF1 Freq left the connection in the state";
    snapshot ("unticked");
    EXPECT_TRUE (tagsShow (tagsUnconnected)) << "the tag outlived its connection";
    EXPECT_LT (host.getParameterPlain (amountID()), -990.0f) << "unticking keeps the amount";
    expectWheel (pitches, false, "unticked");
}

// Disabled until the editor refreshes the matrix when the host replaces the state: today only a
// preset load or an A/B switch made in the editor itself does.
TEST_F (ModMatrixEditorThroughHost, HostStateLoadRefreshesWhatTheMatrixShows)
{
    holdNotes();
    connectByHand();
    if (HasFatalFailure())
        return;
    const auto connectedState = host.getHostState();
    clickCutoffRow();
    ASSERT_TRUE (waitUntil ([this] { return ! connectedInState (*state()); }));
    const auto unconnectedState = host.getHostState();

    // Loaded with the connection while the matrix shows none: heard, and shown.
    host.setHostState (connectedState);
    EXPECT_TRUE (tagsShow (tagsConnected)) << "the matrix does not show the connection of the loaded state";
    snapshot ("loaded-connected");
    expectWheel (pitches, true, "loaded with the connection");

    // The list's tick was refreshed too: one click removes the connection (a stale, empty tick
    // would make that click write it again).
    clickCutoffRow();
    EXPECT_TRUE (waitUntil ([this] { return ! connectedInState (*state()); }, 3000))
        << "after loading the connection, a click on VCF1 Freq did not remove it";
    expectWheel (pitches, false, "unticked after the load");

    // Loaded without the connection while the matrix shows it: not heard, and no tag.
    clickCutoffRow();
    ASSERT_TRUE (waitUntil ([this] { return connectedInState (*state()); }));
    host.setHostState (unconnectedState);
    EXPECT_TRUE (tagsShow (tagsUnconnected)) << "the matrix still shows the connection the loaded state does not have";
    snapshot ("loaded-unconnected");
    expectWheel (pitches, false, "loaded without the connection");

    clickCutoffRow();
    EXPECT_TRUE (waitUntil ([this] { return connectedInState (*state()); }, 3000))
        << "after loading a state without the connection, a click on VCF1 Freq did not connect it";
    expectWheel (pitches, true, "ticked after the load");
}
