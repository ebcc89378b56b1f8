// The oscillator/LFO, envelope and noise displays: what they store, what they draw, and that
// they repaint only when what they show changes.
#include "gui/panels/PanelTestSupport.h"
#include "gui/panels/StaticADSROscope.h"
#include "gui/panels/StaticNoiseScope.h"
#include "gui/panels/StaticOscope.h"

#include <cmath>

// An empty fixture that gives the display tests the shared GUI set-up. The wave formula is a
// static function and is tested without it.
struct OscilloscopeDisplays : paneltest::GuiTest
{
};

namespace
{
// One point of the wave: phase runs from 0 to 1 over a cycle, and width is the share of the cycle
// in which the square is high. Shape is a position on a line with saw at 0, square at 0.33,
// triangle at 0.66 and sine at 1; between two of these the values are mixed in proportion. Shape
// 0.165 is half way from saw to square, so -0.5 and +1 give 0.25.
struct WaveCase
{
    float shape, phase, width, expected;
};

// saw(p) = 2p - 1, square = +-1 around the width, triangle 4p - 1 / 3 - 4p, sine; blends between.
const WaveCase waveCases[] = {
    { 0.0f, 0.25f, 0.5f, -0.5f },                    // saw
    { -1.0f, 0.75f, 0.5f, 0.5f },                    // below 0: saw
    { 0.165f, 0.25f, 0.5f, 0.25f },                  // halfway saw (-0.5) -> square (+1)
    { 0.33f, 0.6f, 0.5f, -1.0f },                    // square
    { 0.33f, 0.6f, 0.7f, 1.0f },                     // square with a wider first half
    { 0.66f, 0.25f, 0.5f, 0.0f },                    // triangle
    { 0.66f, 0.75f, 0.5f, 0.0f },
    { 0.66f, 0.5f, 0.5f, 1.0f },
    { 1.0f, 0.25f, 0.5f, 1.0f },                     // sine
    { 2.0f, 0.75f, 0.5f, -1.0f },                    // above 1: sine
    { 0.83f, 0.25f, 0.5f, 0.17f / 0.33999997f },    // halfway triangle (0) -> sine (1)
};
} // namespace

TEST (StaticOscope, WaveValueFollowsTheShapeTable)
{
    for (const auto& c : waveCases)
        EXPECT_NEAR (StaticOscope::waveValue (c.shape, c.phase, c.width), c.expected, 1.0e-5f)
            << "shape " << c.shape << " phase " << c.phase;
}

// Level and shape are held to 0..1 and the pulse width to 0.01..0.99, so neither half of the
// square vanishes. A speed of 3 is stored as given.
TEST_F (OscilloscopeDisplays, StaticOscopeLimitsWhatItStores)
{
    StaticOscope scope;
    scope.setParams (3.0f, 2.0f, 1.2f, 0.0f);
    EXPECT_EQ (scope.getSpeed(), 3.0f);
    EXPECT_EQ (scope.getLevel(), 1.0f);
    EXPECT_EQ (scope.getShape(), 1.0f);
    EXPECT_EQ (scope.getPulseWidth(), 0.01f);

    scope.setParams (1.0f, -1.0f, -0.5f, 1.0f);
    EXPECT_EQ (scope.getLevel(), 0.0f);
    EXPECT_EQ (scope.getShape(), 0.0f);
    EXPECT_EQ (scope.getPulseWidth(), 0.99f);

    // NaN fails every comparison, so a limit made of plain comparisons can let it through. The
    // test demands only that something finite is stored, not which value.
    scope.setParams (std::nanf (""), std::nanf (""), std::nanf (""), std::nanf (""));
    EXPECT_TRUE (std::isfinite (scope.getSpeed()) && std::isfinite (scope.getLevel()) && std::isfinite (scope.getShape())
                 && std::isfinite (scope.getPulseWidth()));
}

TEST_F (OscilloscopeDisplays, StaticOscopeRandomStepsKeepTheirBufferUntilTheModeIsLeft)
{
    StaticOscope scope;
    // Modes 0, 1 and 2 select triangle, sine and square by storing their place on the shape line;
    // mode 3 leaves that line and draws random steps.
    scope.setShapeMode (1);
    EXPECT_EQ (scope.getShape(), 1.0f);
    scope.setShapeMode (2);
    EXPECT_EQ (scope.getShape(), 0.33f);
    scope.setShapeMode (0);
    EXPECT_EQ (scope.getShape(), 0.66f);

    scope.setShapeMode (3);
    ASSERT_TRUE (scope.isRandomStepMode());
    // This is a copy, so it keeps the first contents while the scope goes on using its own buffer.
    const auto first = scope.getSteps();
    for (float v : first)
        ASSERT_TRUE (v >= -1.0f && v <= 1.0f);

    scope.setShapeMode (3);
    // Setting the same mode again must not refill, or the picture would jump each time an
    // unchanged setting is sent.
    EXPECT_EQ (scope.getSteps(), first) << "entering twice keeps the buffer";

    scope.setShapeMode (7);
    EXPECT_TRUE (scope.isRandomStepMode()) << "an unknown mode changes nothing";

    scope.setShapeMode (0);
    EXPECT_FALSE (scope.isRandomStepMode());
    scope.setShapeMode (3);
    // The values are compared exactly; a random refill that repeats the whole buffer is not a
    // practical concern.
    EXPECT_NE (scope.getSteps(), first) << "re-entering refills";
}

TEST_F (OscilloscopeDisplays, StaticOscopeScrollsOneStepPerThirtiethOfItsSpeed)
{
    StaticOscope scope;
    scope.setShapeMode (3);

    // The shape passed here does not end the random-step mode: the buffer still scrolls in the
    // checks below.
    scope.setParams (0.0f, 1.0f, 0.0f, 0.5f);
    auto before = scope.getSteps();
    for (int i = 0; i < 50; ++i)
        scope.advance();
    EXPECT_EQ (scope.getSteps(), before) << "speed 0 never scrolls";

    scope.setParams (15.0f, 1.0f, 0.0f, 0.5f); // half a step per tick
    before = scope.getSteps();
    // The scroll gathers 15 / 30 = 0.5 of a step per tick, so the first tick changes nothing and
    // the second completes one whole step.
    scope.advance();
    EXPECT_EQ (scope.getSteps(), before);
    scope.advance();
    // Values move one place towards the front and a new random one enters at the end. The last
    // place cannot be predicted, so the check compares the one before it with the old last value.
    EXPECT_EQ (scope.getSteps()[StaticOscope::numSteps - 2], before[StaticOscope::numSteps - 1]) << "shifted by one";
    EXPECT_EQ (scope.getSteps()[0], before[1]);

    scope.setParams (1.0e30f, 1.0f, 0.0f, 0.5f); // absurd speeds end in bounded work
    // 1e30 / 30 is about 3e28 steps in a tick, far beyond an int or a loop that ends. Only the
    // range is checked, since the contents are random.
    scope.advance();
    scope.advance();
    for (float v : scope.getSteps())
        ASSERT_TRUE (v >= -1.0f && v <= 1.0f);
}

TEST_F (OscilloscopeDisplays, DisplaysTooSmallDrawNothing)
{
    StaticOscope osc;
    StaticADSROscope env;
    StaticNoiseScope noise;
    // Each case has one side just under the limit and the other ample, so width and height are
    // checked separately: the oscilloscope needs 2 pixels, the envelope and the noise display 4.
    const struct { juce::Component* c; int w, h; } cases[] = {
        { &osc, 1, 40 }, { &osc, 40, 1 }, { &env, 3, 40 }, { &env, 40, 3 }, { &noise, 3, 40 }, { &noise, 40, 3 },
    };

    for (const auto& c : cases)
    {
        c.c->setSize (c.w, c.h);
        EXPECT_TRUE (paneltest::isUniform (paneltest::snapshot (*c.c))) << c.w << "x" << c.h;
    }

    // Exactly at the limit, drawing starts again.
    osc.setSize (2, 2);
    env.setSize (4, 4);
    EXPECT_FALSE (paneltest::isUniform (paneltest::snapshot (osc)));
    EXPECT_FALSE (paneltest::isUniform (paneltest::snapshot (env)));
}

TEST_F (OscilloscopeDisplays, StaticADSROscopeMapsTimesAndSharesTheWidth)
{
    StaticADSROscope env;
    // Times at or below 1 map to 0, the short end of the scale.
    env.setADSR (0.05f, 1.0f, 0.5f, 1.0f);
    EXPECT_EQ (env.getAttack(), 0.0f);
    EXPECT_EQ (env.getDecay(), 0.0f);
    EXPECT_EQ (env.getRelease(), 0.0f);
    EXPECT_EQ (env.getSustain(), 0.5f);

    float sustainEnd = 0.0f;
    // The result's x is where the attack ends and its y where the decay ends, while the end of the
    // sustain comes back through the reference. With all times at 0, attack, decay and release
    // still get an eighth each, 50 of 400 pixels, and the sustain fills the rest from 100 to 350.
    auto ends = env.segmentEnds (400.0f, sustainEnd);
    EXPECT_NEAR (ends.x, 50.0f, 1.0e-3f) << "12.5 % attack";
    EXPECT_NEAR (ends.y, 100.0f, 1.0e-3f) << "12.5 % decay";
    EXPECT_NEAR (sustainEnd, 350.0f, 1.0e-3f) << "62.5 % sustain";

    env.setADSR (10000.0f, 20000.0f, 2.0f, 20000.0f);
    EXPECT_EQ (env.getAttack(), 1.0f);
    EXPECT_EQ (env.getSustain(), 1.0f);
    // Three times at full length weigh 1 each and the sustain keeps 0.25, so the sum is 3.25 and
    // everything is scaled to fit. At 325 pixels the sustain still gets 25 and does not disappear.
    ends = env.segmentEnds (325.0f, sustainEnd);
    EXPECT_NEAR (sustainEnd - ends.y, 25.0f, 1.0e-3f) << "0.25 / 3.25 of the width";

    env.setADSR (std::nanf (""), 5000.0f, std::nanf (""), 5000.0f);
    EXPECT_EQ (env.getAttack(), 0.0f);
    EXPECT_EQ (env.getSustain(), 0.0f);
    // The decay runs from 1 to 20000 on a curve with exponent 0.4, which gives short times more
    // room: 5000 is a quarter of the range but maps to about 0.57.
    EXPECT_NEAR (env.getDecay(), std::pow (4999.0f / 19999.0f, 0.4f), 1.0e-6f);
}

TEST_F (OscilloscopeDisplays, StaticNoiseScopeFollowsTheFiltersAndSettles)
{
    StaticNoiseScope noise;
    noise.noiseType = 2; // ETHER: steep tilt, slow smoothing
    noise.lowPassCutoff = 200.0f;
    noise.level = 1.0f;

    // 20 kHz through a 200 Hz low-pass and a 20/f tilt: far below the floor.
    EXPECT_EQ (noise.levelAt (20000.0f), -60.0f);
    // 100 Hz lies below the cutoff, so mostly the tilt counts: 20 / 100 = 0.2 as an amplitude is
    // about -14 dB.
    EXPECT_GT (noise.levelAt (100.0f), -20.0f);

    for (int i = 0; i < StaticNoiseScope::settleTicks + 5; ++i)
        noise.advance();
    ASSERT_TRUE (noise.isSettled());
    const auto& bins = noise.getBins();
    // The jitter can add at most 1.25, so a bin resting on the floor ends no higher than -58.75;
    // the floor stops it from going lower.
    EXPECT_LE (bins.back(), -60.0f + 2.5f * 0.5f) << "a bin at the floor only jitters above it";
    for (float b : bins)
        ASSERT_TRUE (b >= -60.0f && b <= 12.0f);

    // A copy is needed here, since advance works on the scope's own bins.
    const auto settled = noise.getBins();
    noise.advance();
    EXPECT_EQ (noise.getBins(), settled) << "settled: nothing moves";

    // The settings are plain fields, so writing one notifies nobody; the next advance has to
    // notice the difference and wake the curve.
    noise.highPassCutoff = 2000.0f;
    noise.advance();
    EXPECT_FALSE (noise.isSettled()) << "a changed value moves the curve again";
    EXPECT_NE (noise.getBins(), settled);

    noise.lowPassCutoff = 0.0f; // bad input: still finite bins
    noise.lowPassQ = std::nanf ("");
    // Several ticks are run because smoothing feeds each bin into the next tick: a single NaN or
    // infinity would stay there for good.
    for (int i = 0; i < 5; ++i)
        noise.advance();
    for (float b : noise.getBins())
        ASSERT_TRUE (std::isfinite (b));
}

TEST_F (OscilloscopeDisplays, StaticNoiseScopeBelowAudibleLevelDrawsOnlyBaseLineAndName)
{
    StaticNoiseScope noise;
    noise.setSize (200, 100);
    noise.level = 0.8f;
    for (int i = 0; i < 10; ++i)
        noise.advance();
    const auto withCurve = paneltest::snapshot (noise);

    // 0.004 is about -48 dB, quiet enough that the curve is left out altogether.
    noise.level = 0.004f;
    for (int i = 0; i < 10; ++i)
        noise.advance();
    const auto quiet = paneltest::snapshot (noise);

    // Beside the name (which spans the middle 84 percent) and above the base line nothing is
    // drawn at the quiet level; the curve would cross the whole width.
    const auto background = quiet.getPixelAt (2, 2);
    // On 200 pixels the name covers x = 16 to 184, so the sampled columns lie in the free 16
    // pixels at each side. Stopping at row 94 keeps the base line out.
    for (int y = 0; y < 94; ++y)
        for (int x : { 0, 4, 8, 12, 188, 192, 196, 199 })
            ASSERT_EQ (quiet.getPixelAt (x, y), background) << x << "," << y;

    // This point is left of the name and above the base line, so only the filled curve can make
    // the two images differ there.
    EXPECT_NE (withCurve.getPixelAt (2, 80), quiet.getPixelAt (2, 80)) << "the audible level fills under the curve";
    EXPECT_EQ (StaticNoiseScope::typeName (3), "FRAY");
    EXPECT_EQ (StaticNoiseScope::typeName (9), "FRAY") << "an odd type shows the last colour";
}

// At the size the face gives the display, every colour's name is printed whole: a name cut
// to an ellipsis ("WH...") stays inside a box of 0.4 of the width; even the four-letter
// names are wider than that when whole.
TEST_F (OscilloscopeDisplays, StaticNoiseScopePrintsTheWholeNameAtTheFacesSize)
{
    StaticNoiseScope noise;
    noise.setSize (94, 25);
    noise.level = 0.0f;   // the name and the base line only
    for (int type = 0; type < 4; ++type)
    {
        noise.noiseType = type;
        const auto image = paneltest::snapshot (noise);
        const auto background = image.getPixelAt (0, 0);
        // The extent starts inside out, so the first differing pixel sets both ends. If nothing
        // were drawn, right - left would be -1 - 94 = -95 and the width check would fail.
        int left = image.getWidth(), right = -1;
        for (int y = 0; y < 22; ++y)   // above the base line
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != background)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }
        // At 94 pixels a cut name fits in 0.4 of the width, about 37 pixels, while the check asks
        // for more than 42, so an ellipsis cannot pass.
        EXPECT_GT (right - left, (int) (0.45 * image.getWidth())) << StaticNoiseScope::typeName (type);
        EXPECT_GE (left, 0);
        EXPECT_LT (right, image.getWidth());
    }
}

TEST_F (OscilloscopeDisplays, DisplaySnapshots)
{
    StaticOscope osc;
    osc.setSize (240, 110);
    const struct { float shape; const char* name; } shapes[] = {
        { 0.0f, "saw" }, { 0.33f, "square" }, { 0.5f, "square-triangle" }, { 0.66f, "triangle" }, { 1.0f, "sine" },
    };
    // The pictures are saved for looking at; apart from the check that each wave is not blank,
    // nothing here compares them. Shape 0.5 shows a blend, as it lies between square and triangle.
    for (const auto& s : shapes)
    {
        osc.setParams (1.0f, 0.8f, s.shape, 0.3f);
        const auto image = paneltest::snapshot (osc);
        EXPECT_FALSE (paneltest::isUniform (image));
        paneltest::saveSnapshot (image, juce::String ("oscope-") + s.name);
    }
    osc.setParams (4.0f, 0.8f, 0.0f, 0.5f);
    // The mode is set after the parameters, and the steps then replace the saw shape given just
    // above.
    osc.setShapeMode (3);
    paneltest::saveSnapshot (paneltest::snapshot (osc), "oscope-random-steps");

    StaticADSROscope env;
    env.setSize (240, 110);
    env.setADSR (300.0f, 800.0f, 0.6f, 1500.0f);
    paneltest::saveSnapshot (paneltest::snapshot (env), "envelope");

    StaticNoiseScope noise;
    noise.setSize (240, 110);
    for (int type = 0; type < 4; ++type)
    {
        noise.noiseType = type;
        noise.lowPassCutoff = 8000.0f;
        noise.highPassCutoff = 60.0f;
        // One display is reused for all four types, so these ticks let the smoothed curve move
        // from the previous type towards the new one before the picture is taken.
        for (int i = 0; i < 20; ++i)
            noise.advance();
        paneltest::saveSnapshot (paneltest::snapshot (noise), "noise-" + StaticNoiseScope::typeName (type).toLowerCase());
    }
}
