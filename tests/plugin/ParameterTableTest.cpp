// Every host parameter, seen through the VST3 bundle, against the parameter table: name,
// order, default, range/skew/interval (through the values the state stores), value texts
// and typed-text parsing, including texts that read as NaN or infinity.
#include "host/PluginHost.h"

#include "core/ParameterTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace
{
    // A toggle takes a fixed 0 to 1 range in steps of 1, whatever its row says; other rows use
    // their own columns.
    juce::NormalisableRange<float> rangeOf (const ParameterSpec& row)
    {
        if (row.isToggle())
            return { 0.0f, 1.0f, 1.0f };
        return { row.start, row.end, row.interval, row.skew, row.symmetricSkew };
    }

    // The plain value a normalised position stands for, snapped as the parameter snaps it.
    float plainAt (const ParameterSpec& row, float normalised)
    {
        // A position of exactly 0.5 counts as on, and probePositions includes 0.5 to test that
        // edge.
        if (row.isToggle())
            return normalised >= 0.5f ? 1.0f : 0.0f;
        const auto range = rangeOf (row);
        return range.snapToLegalValue (range.convertFrom0to1 (normalised));
    }

    // Where a plain value lands, snapped to the interval first as the parameter does.
    float normalisedOf (const ParameterSpec& row, float plain)
    {
        // Unlike plainAt, which splits at 0.5, any plain value but zero means on here: a typed 0.3
        // or -1 gives 1.
        if (row.isToggle())
            return plain != 0.0f ? 1.0f : 0.0f;
        const auto range = rangeOf (row);
        // Snapping also limits the value to the range, so a typed 1000 on a parameter that ends at
        // 30 lands at position 1.
        return range.convertTo0to1 (range.snapToLegalValue (plain));
    }

    // Every BPM switch is off while these tests run, as after construction.
    const std::atomic<float> switchOff { 0.0f };

    juce::String expectedText (const ParameterSpec& row, float plain)
    {
        // The expectation comes from the table's own text functions, so it shows that the host
        // passes them through unchanged. HostShowsWorkedExamples checks the wording itself against
        // literals.
        return valuetexts::makeValueToText (row.valueText, &switchOff) (plain, 1024);
    }

    float expectedValueForText (const ParameterSpec& row, const juce::String& text)
    {
        return valuetexts::makeTextToValue (row.textValue, &switchOff) (text);
    }

    const float probePositions[] = { 0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 0.9f, 1.0f };

    // Each text is tried on every parameter, whether or not its unit fits, so the list mixes
    // units, out-of-range numbers, padding and words that are no number.
    const char* const typedTexts[] = {
        "0", "1", "-1", "0.5", "12", "250ms", "1.5 s", "1.5k", "2K", "440", "-6 dB", "75", "-250", "1000",
        "OFF", "ON", "", "  3  ", "abc"
    };

    // Besides the spelled-out forms, 1e999 and 1e400 are too large even for a double and so can
    // turn into infinity while being parsed.
    const char* const nonFiniteTexts[] = { "nan", "NaN", "-nan", "inf", "-inf", "INF", "1e999", "-1e999",
                                           "inf ms", "nan s", "infk", "nanK", "1e999k", "-1e400 s" };
}

// Runs once per table row, with the row's index as the test parameter. The whole suite shares one
// loaded plugin, so a test that changes a value must put the default back before it ends.
class ParameterTable : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        host = new testhost::PluginHost();
        // The result is kept rather than asserted here, so that SetUp can fail each test with the
        // host's error.
        loaded = host->load();
        if (loaded)
            hostParameters = host->getParameters();
    }

    static void TearDownTestSuite()
    {
        // The array holds plain pointers to the plugin's parameters, so it is emptied before the
        // host that they came from goes away.
        hostParameters.clear();
        delete host;
        host = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE (loaded) << host->getError();
        // The counts must match before hosted() runs: it dereferences the entry at the row's
        // index, and juce::Array returns null for an index past its end.
        ASSERT_EQ (hostParameters.size(), parameters::numParameters);
    }

    const ParameterSpec& row() const { return parameters::table()[(size_t) GetParam()]; }
    juce::AudioProcessorParameter& hosted() const { return *hostParameters[GetParam()]; }

    // Saves the state afresh on each call and reads one value from it. With no state the result is
    // NaN, which fails both the EXPECT_NEAR and the isfinite checks of the callers.
    static double storedValue (const juce::String& id)
    {
        auto xml = host->getStateXml();
        return xml != nullptr ? testhost::PluginHost::stateValueOf (*xml, id) : std::nan ("");
    }

    static testhost::PluginHost* host;
    static bool loaded;
    static juce::Array<juce::AudioProcessorParameter*> hostParameters;
};

testhost::PluginHost* ParameterTable::host = nullptr;
bool ParameterTable::loaded = false;
juce::Array<juce::AudioProcessorParameter*> ParameterTable::hostParameters;

TEST_P (ParameterTable, NameAndIdInCreationOrder)
{
    EXPECT_EQ (hosted().getName (1024), row().name);
    // Comparing addresses proves that looking up the ID and counting by index reach the same
    // parameter, which the other tests rely on when they pair row() with hosted().
    EXPECT_EQ (host->findParameter (row().id), &hosted()) << row().id;
}

TEST_P (ParameterTable, DefaultAsTheRangeLimitsIt)
{
    EXPECT_NEAR (hosted().getDefaultValue(), normalisedOf (row(), row().defaultValue), 1e-6) << row().id;
    // The current value equals the default only while the tests that call setValue restore it on
    // the shared plugin.
    EXPECT_NEAR (hosted().getValue(), hosted().getDefaultValue(), 1e-6) << row().id;

    const auto range = rangeOf (row());
    const auto limited = row().isToggle() ? row().defaultValue : range.snapToLegalValue (row().defaultValue);
    // The tolerance grows with the value: about 0.0001 near zero, about 0.1 at 1000.
    EXPECT_NEAR (storedValue (row().id), limited, 1e-4 * (1.0 + std::abs (limited))) << row().id;
}

TEST_P (ParameterTable, RangeSkewAndIntervalAsStoredInTheState)
{
    for (auto n : probePositions)
    {
        // The position goes in through the host and the plain value comes back out of the saved
        // state, so range, skew and interval are all checked without asking the parameter for
        // them.
        hosted().setValue (n);
        const auto expected = plainAt (row(), n);
        EXPECT_NEAR (storedValue (row().id), expected, 1e-5 * (1.0 + std::abs (expected)))
            << row().id << " at normalised " << n;
    }

    hosted().setValue (hosted().getDefaultValue());
}

TEST_P (ParameterTable, ValueTexts)
{
    // getText converts the position it is given and leaves the parameter's value alone, so there
    // is nothing to restore.
    for (auto n : probePositions)
        EXPECT_EQ (hosted().getText (n, 1024), expectedText (row(), plainAt (row(), n)))
            << row().id << " at normalised " << n;
}

TEST_P (ParameterTable, TypedTextParses)
{
    for (auto* text : typedTexts)
    {
        const auto expected = normalisedOf (row(), expectedValueForText (row(), text));
        EXPECT_NEAR (hosted().getValueForText (text), expected, 1e-6) << row().id << " text \"" << text << "\"";
    }
}

TEST_P (ParameterTable, NonFiniteTextNeverBecomesNaN)
{
    for (auto* text : nonFiniteTexts)
    {
        const auto n = hosted().getValueForText (text);
        // An ASSERT, so that a non-finite result ends the test before it is passed to setValue.
        ASSERT_TRUE (std::isfinite (n)) << row().id << " text \"" << text << "\"";
        EXPECT_GE (n, 0.0f);
        EXPECT_LE (n, 1.0f);

        hosted().setValue (n);
        EXPECT_TRUE (std::isfinite (storedValue (row().id))) << row().id << " text \"" << text << "\"";
    }

    // Other tests on this shared plugin expect to find the default.
    hosted().setValue (hosted().getDefaultValue());
}

INSTANTIATE_TEST_SUITE_P (AllParameters, ParameterTable, ::testing::Range (0, parameters::numParameters),
                          [] (const ::testing::TestParamInfo<int>& testCase)
                          {
                              auto id = parameters::table()[(size_t) testCase.param].id;
                              // The padded index keeps names unique and in table order: row 7
                              // becomes 007_ followed by its ID.
                              return (juce::String (testCase.param).paddedLeft ('0', 3) + "_" + id).toStdString();
                          });

// Worked examples through the host, independent of the table's own conversions.
TEST (ParameterTexts, HostShowsWorkedExamples)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();

    struct Case { const char* id; float plain; const char* text; };
    // Texts differ between parameters even for equal plain values: -0.5 reads "-50.0" on
    // bd_klv_vcf1pan_s but "-0.50" on bd_klv_noipan_s.
    const Case cases[] = {
        { "bd_klv_eg1atck_s", 1500.0f, "1.500 s" },
        { "bd_klv_eg1atck_s", 250.0f, "250.00 ms" },
        { "bd_klv_eg1dcy_s", 20000.0f, "20.000 s" },
        { "bd_klv_eg1stn_s", 0.02f, "2.0" },
        { "bd_klv_vcf1freq_s", 1000.0f, "1.00K" },
        { "bd_klv_vcf1freq_s", 20000.0f, "20.00K" },
        { "bd_klv_noihpf_s", 20.0f, "20.0" },
        { "bd_klv_vco1gain_s", -40.0f, "-40.00 dB" },
        { "bd_klv_vco1gain_s", 0.0f, "0.00 dB" },
        { "bd_klv_vcf1keyb_s", -1.0f, "-100.0" },
        { "bd_klv_lfo1depth_s", 0.5f, "50.00" },
        { "bd_klv_vcf1pan_s", -0.5f, "-50.0" },
        { "bd_klv_noipan_s", -0.5f, "-0.50" },
        { "bd_klv_vco1width_s", 0.9f, "80.0" },
        { "bd_klv_vco1amtfm_s", 0.5f, "19.5" },
        { "bd_klv_lfo1rate_s", 1.5f, "1.50" },
        { "bd_klv_vco1range_s", 4.0f, "4" },
        { "bd_klv_plate_s", 100.0f, "100" },
        { "klv_amt_KB__EG2_AM", -250.0f, "-250" },
        { "bd_klv_output_s", 12.0f, "12.00 dB" },
    };

    for (const auto& c : cases)
    {
        auto* p = host.findParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        const auto* row = parameters::find (c.id);
        // getText wants a normalised position, so the plain value is converted with the row's
        // range first; the expected text stays a literal.
        const auto n = juce::NormalisableRange<float> (row->start, row->end, row->interval, row->skew, row->symmetricSkew)
                           .convertTo0to1 (c.plain);
        EXPECT_EQ (p->getText (n, 1024), c.text) << c.id;
    }

    struct Switch { const char* id; const char* on; const char* off; };
    for (const auto& s : { Switch { "bd_klv_bypass_b", "ON", "OFF" }, Switch { "bd_klv_arpholdmode_b", "Classic", "Stack" },
                           Switch { "bd_klv_vco1fm_s", "X-MOD", "LIN" }, Switch { "bd_klv_vco3trig_b", "", "" },
                           Switch { "bd_klv_infodump_b", "", "" } })
    {
        auto* p = host.findParameter (s.id);
        ASSERT_NE (p, nullptr) << s.id;
        EXPECT_EQ (p->getText (1.0f, 64), s.on) << s.id;
        EXPECT_EQ (p->getText (0.0f, 64), s.off) << s.id;
    }

    // Switches read typed numbers: "ON" is no number, so it turns a switch off.
    auto* bypass = host.findParameter ("bd_klv_bypass_b");
    EXPECT_EQ (bypass->getValueForText ("1"), 1.0f);
    // Typed 0.3 is not zero, so it turns the switch on, although a normalised position of 0.3
    // would be off.
    EXPECT_EQ (bypass->getValueForText ("0.3"), 1.0f);
    EXPECT_EQ (bypass->getValueForText ("0"), 0.0f);
    EXPECT_EQ (bypass->getValueForText ("ON"), 0.0f);
    EXPECT_EQ (bypass->getValueForText ("nan"), 0.0f);
}

// The rate texts read their BPM switch as it is when the host asks.
TEST (ParameterTexts, RateTextsFollowTheirBpmSwitchThroughTheHost)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();

    auto* rate = host.findParameter ("bd_klv_lfo1rate_s");
    auto* sync = host.findParameter ("bd_klv_lfo1sync_b");
    ASSERT_NE (rate, nullptr);
    ASSERT_NE (sync, nullptr);

    // Position 1 is the top of the range, 30 with the switch off. The same position reads "1/64T"
    // once the switch is on, so only the text changes.
    EXPECT_EQ (rate->getText (1.0f, 64), "30.00");
    sync->setValue (1.0f);
    host.render (64, 64); // a host also delivers the change with the next block
    EXPECT_EQ (rate->getText (1.0f, 64), "1/64T");

    // A round trip: the text gives a position, and that position must give the same text back. An
    // unknown division falls to position 0.
    const auto quarter = rate->getValueForText ("1/4");
    EXPECT_EQ (rate->getText (quarter, 64), "1/4");
    EXPECT_EQ (rate->getValueForText ("no such division"), 0.0f);

    sync->setValue (0.0f);
    host.render (64, 64);
    EXPECT_EQ (rate->getText (1.0f, 64), "30.00");
}

// The saved state names every parameter by its own ID, and no others.
TEST (ParameterTexts, StateHoldsExactlyTheTableIDs)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();
    auto xml = host.getStateXml();
    ASSERT_NE (xml, nullptr);

    juce::StringArray stored;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        stored.add (child->getStringAttribute ("id"));

    juce::StringArray expected;
    for (const auto& row : parameters::table())
        expected.add (row.id);

    // Sorting makes the order in the state irrelevant. Duplicates stay in the list, so a parameter
    // stored twice fails just as a missing or extra one does.
    stored.sort (false);
    expected.sort (false);
    EXPECT_EQ (stored, expected);
}
