/*
 * Checks how plugin state is saved and restored, from the binary block down to parameter values,
 * extra properties and the modulation matrix. Some tests wrap a short XML text in the binary form,
 * load it through setStateInformation and read the values back; others change the processor
 * directly and look at the tree or the bytes it saves. Between them they fix the loading rules:
 * unusable numbers become defaults or read as missing, out-of-range ones are clamped, and a
 * foreign root is ignored.
 */
#include "core/StateTestProcessor.h"
#include "core/StateBinary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The text must be well-formed XML, because the parse result is dereferenced without a check.
// Tests that need malformed XML have to build the block themselves.
juce::MemoryBlock blobFromXml (const juce::String& text)
{
    const auto xml = juce::parseXML (text);
    juce::MemoryBlock block;
    statebinary::writeStateXml (*xml, block);
    return block;
}

// Makes a saved block readable in failure messages. A block that can't be parsed gives an empty
// string, so printing it never adds a second failure.
juce::String xmlOf (const juce::MemoryBlock& block)
{
    const auto xml = statebinary::parseStateXml (block.getData(), block.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

void load (StateTestProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation (b.getData(), (int) b.getSize());
}

// GoogleTest builds a new fixture for each test, so no state carries over. Members are destroyed
// in reverse order, which is why the JUCE initialiser has to stand before the processor.
struct PluginStateTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    StateTestProcessor processor;
};
} // namespace

TEST (SanitiseModName, ReplacesNonAlphanumericsAndCollapsesRuns)
{
    EXPECT_EQ (sanitiseModName ("VCO1 Tune"), "VCO1_Tune");
    // Two spaces give one underscore: a run of replaced characters collapses. The result can then
    // be used inside an XML attribute name, where spaces and ampersands are not allowed, as
    // con_VCO1_Tune shows below.
    EXPECT_EQ (sanitiseModName ("A  B"), "A_B");
    EXPECT_EQ (sanitiseModName ("S&H"), "S_H");
    EXPECT_EQ (sanitiseModName ("LFO1"), "LFO1");
    EXPECT_EQ (sanitiseModName ("Noise HPRes"), "Noise_HPRes");
}

TEST_F (PluginStateTest, SavedTreeHoldsParamsExtrasAndMatrix)
{
    processor.setValue ("bd_klv_vcf1freq_s", 440.0f);
    processor.state.setStateProperty ("Pads/Warm", "bd_klv_presetname", "EXTRA");
    processor.state.setStateProperty (1033.0, "bd_klv_width", "EXTRA");
    processor.state.setModConnection ("LFO1", "VCO1 Tune", true);
    processor.state.setLastModSource ("LFO1");

    const auto xml = statebinary::parseStateXml (processor.saved().getData(), processor.saved().getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KOLVO");

    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        if (child->getStringAttribute ("id") == "bd_klv_vcf1freq_s")
        {
            // A tolerance is used because the frequency may lose a little precision on its way
            // through the parameter's normalised range.
            EXPECT_NEAR (child->getDoubleAttribute ("value"), 440.0, 0.01);
        }
    }
    // All four parameters are saved, although only one was changed.
    EXPECT_EQ (params, 4);

    auto* matrix = xml->getChildByName ("MODMATRIX");
    ASSERT_NE (matrix, nullptr);
    EXPECT_EQ (matrix->getStringAttribute ("lastSource"), "LFO1");
    auto* src = matrix->getChildByName ("SRC");
    ASSERT_NE (src, nullptr);
    // A matrix source is one SRC child, and each destination is a flag on it, named con_ plus the
    // sanitised destination name.
    EXPECT_EQ (src->getStringAttribute ("src"), "LFO1");
    EXPECT_TRUE (src->getBoolAttribute ("con_VCO1_Tune"));
}

TEST_F (PluginStateTest, RoundTripGivesIdenticalBytesAndValues)
{
    processor.setValue ("bd_klv_vcf1freq_s", 440.0f);
    processor.setValue ("bd_klv_bypass_b", 1.0f);
    processor.setValue ("klv_amt_LFO1__VCO1_Tune", -250.0f);
    processor.state.setStateProperty (1240.0, "bd_klv_width", "EXTRA");
    processor.state.setModConnection ("LFO1", "VCO1 Tune", true);
    // An explicit disconnection is part of the round trip too, so its stored form has to survive
    // as well as a connection's.
    processor.state.setModConnection ("EG3", "VCF1 Freq", false);
    const auto first = processor.saved();

    // Loading into a second instance proves that the values come from the block and not from what
    // the first one still holds.
    StateTestProcessor other;
    load (other, first);

    EXPECT_FLOAT_EQ (other.value ("bd_klv_vcf1freq_s"), processor.value ("bd_klv_vcf1freq_s"));
    EXPECT_EQ (other.value ("bd_klv_bypass_b"), 1.0f);
    EXPECT_EQ (other.value ("klv_amt_LFO1__VCO1_Tune"), -250.0f);
    EXPECT_TRUE (other.state.isModConnected ("LFO1", "VCO1 Tune"));
    EXPECT_FALSE (other.state.isModConnected ("EG3", "VCF1 Freq"));

    // After the binary form every value is text.
    EXPECT_TRUE (other.state.getStateValue ("bd_klv_width", "EXTRA").isString());
    EXPECT_EQ (other.state.getStateValue ("bd_klv_width", "EXTRA").toString(), "1240.0");

    const auto second = other.saved();
    // The number 1240.0 is now a string in the second tree, yet it must be written exactly as
    // before, or a host would see a changed state after a plain load and save.
    EXPECT_EQ (first, second) << xmlOf (first) << "\n" << xmlOf (second);
}

TEST_F (PluginStateTest, RootTagIsComparedIgnoringCase)
{
    auto lower = blobFromXml ("<kolvo><PARAM id=\"bd_klv_output_s\" value=\"6\"/></kolvo>");
    load (processor, lower);
    EXPECT_EQ (processor.value ("bd_klv_output_s"), 6.0f);
    // The lower-case root is accepted, but the live tree keeps the upper-case type.
    EXPECT_EQ (processor.tree.state.getType().toString(), "KOLVO");
}

TEST_F (PluginStateTest, OtherRootChangesNothing)
{
    processor.setValue ("bd_klv_output_s", 3.0f);
    processor.state.setStateProperty ("x", "bd_klv_presetname", "EXTRA");
    const auto before = processor.saved();
    // The property set above leaves something to undo. A refused load must keep that history,
    // whereas a successful one clears it.
    const bool couldUndo = processor.undoManager.canUndo();

    load (processor, blobFromXml ("<OTHER><PARAM id=\"bd_klv_output_s\" value=\"-6\"/></OTHER>"));

    EXPECT_EQ (processor.value ("bd_klv_output_s"), 3.0f);
    EXPECT_EQ (processor.saved(), before);
    EXPECT_EQ (processor.undoManager.canUndo(), couldUndo);
}

TEST_F (PluginStateTest, LoadClearsUndoHistory)
{
    processor.state.setStateProperty ("x", "bd_klv_presetname", "EXTRA");
    // Without this precondition the final check could pass on a history that was empty from the
    // start.
    ASSERT_TRUE (processor.undoManager.canUndo());
    load (processor, processor.saved());
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// Values from outside never become non-finite parameter values.
TEST_F (PluginStateTest, NonFiniteAndOutOfRangeValuesAreTamed)
{
    // The results show a range of -12 to 12 and a fallback of 0. The largest float is about
    // 3.4e38, so 1e39 and 1e308 overflow to infinity and fall back to 0, while 1e30 is still
    // finite and is clamped to 12.
    const struct { const char* text; float expected; } cases[] = {
        { "nan", 0.0f }, { "NaN", 0.0f }, { "inf", 0.0f }, { "-inf", 0.0f },
        { "1e39", 0.0f }, { "1e308", 0.0f }, { "1e30", 12.0f }, { "-500", -12.0f },
        { "abc", 0.0f }, { "", 0.0f }, { "7.5", 7.5f },
    };

    for (const auto& c : cases)
    {
        // Starts each case from 5, which no case expects, so a load that left the parameter alone
        // would fail.
        processor.setValue ("bd_klv_output_s", 5.0f);
        load (processor, blobFromXml (juce::String ("<KOLVO><PARAM id=\"bd_klv_output_s\" value=\"") + c.text + "\"/></KOLVO>"));

        const float v = processor.value ("bd_klv_output_s");
        EXPECT_TRUE (std::isfinite (v)) << c.text;
        EXPECT_FLOAT_EQ (v, c.expected) << c.text;
        // Checks the parameter's own normalised value as well, converted back to plain units, so
        // both ways of reading it must agree.
        EXPECT_FLOAT_EQ (processor.tree.getParameter ("bd_klv_output_s")->convertFrom0to1 (
                             processor.tree.getParameter ("bd_klv_output_s")->getValue()), c.expected) << c.text;
    }
}

TEST_F (PluginStateTest, MissingParametersLoadTheirDefaultsAndUnknownIdsAreIgnored)
{
    // Both parameters are moved off their defaults first. The block doesn't mention them, so a
    // load that merged instead of replacing would leave 300 and 1 behind.
    processor.setValue ("bd_klv_vcf1freq_s", 300.0f);
    processor.setValue ("bd_klv_bypass_b", 1.0f);

    load (processor, blobFromXml ("<KOLVO><PARAM id=\"bd_klv_output_s\" value=\"2\"/>"
                                  "<PARAM id=\"bd_klv_nosuch_s\" value=\"nan\"/><PARAM value=\"3\"/>"
                                  "<EXTRA id=\"bd_klv_unknown\" value=\"1\"/></KOLVO>"));

    EXPECT_EQ (processor.value ("bd_klv_output_s"), 2.0f);
    EXPECT_FLOAT_EQ (processor.value ("bd_klv_vcf1freq_s"), 1000.0f);
    EXPECT_EQ (processor.value ("bd_klv_bypass_b"), 0.0f);
    // An unknown parameter id is dropped, but an unknown EXTRA entry is kept and can be read back.
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_unknown", "EXTRA").toString(), "1");
}

// The same attribute twice: the instance and its saved state agree on the last value.
TEST_F (PluginStateTest, DuplicatedAttributesLoadTheLastValue)
{
    // Repeated attributes are not well-formed XML, so the block is written by hand and the text
    // reaches the loader exactly as typed.
    const std::string text = "<?xml version=\"1.0\"?><KOLVO><PARAM id=\"bd_klv_output_s\" value=\"8\" value=\"-30\"/></KOLVO>";
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    // The length counts the text alone, not the zero byte that follows it.
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    // The stream may have grown the block beyond what was written. Flushing trims it to the real
    // size, which is needed here because the stream is still alive when the block is loaded.
    out.flush();

    load (processor, block);
    // The last value, -30, wins and is clamped to -12; had the first one won, the result would be
    // 8.
    EXPECT_EQ (processor.value ("bd_klv_output_s"), -12.0f);

    const auto saved = processor.saved();
    load (processor, saved);
    EXPECT_EQ (processor.saved(), saved);
}

TEST_F (PluginStateTest, NonFiniteEditorNumbersReadAsMissing)
{
    // 1e400 is too large even for a double, so it counts as non-finite like nan. The preset name
    // is text, so there the word nan is an ordinary value and must survive.
    load (processor, blobFromXml ("<KOLVO><EXTRA id=\"bd_klv_width\" value=\"nan\"/><EXTRA id=\"bd_klv_height\" value=\"1e400\"/>"
                                  "<EXTRA id=\"bd_klv_vcosw_opt\" value=\"2.0\"/><EXTRA id=\"bd_klv_presetname\" value=\"nan\"/></KOLVO>"));

    EXPECT_EQ (processor.state.getStateValue ("bd_klv_width", "EXTRA").toString(), "INVALID");
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_height", "EXTRA").toString(), "INVALID");
    EXPECT_EQ ((double) processor.state.getStateValue ("bd_klv_vcosw_opt", "EXTRA"), 2.0);
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_presetname", "EXTRA").toString(), "nan");
}

TEST_F (PluginStateTest, SetStatePropertySetsEveryMatchOrAppends)
{
    auto& root = processor.tree.state;
    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree extra ("EXTRA");
        // Two entries share one id, spelled in upper case, so the call below must match without
        // regard to case and must not stop at the first hit. The null undo manager keeps this
        // setup out of the history, so the canUndo check at the end can only be met by
        // setStateProperty.
        extra.setProperty ("id", "BD_KLV_WIDTH", nullptr);
        extra.setProperty ("value", 1, nullptr);
        root.appendChild (extra, nullptr);
    }
    const int children = root.getNumChildren();

    processor.state.setStateProperty (900, "bd_klv_width", "EXTRA");
    EXPECT_EQ (root.getNumChildren(), children);
    for (const auto& child : root)
        if (child.hasType ("EXTRA"))
        {
            EXPECT_EQ ((int) child["value"], 900);
        }

    processor.state.setStateProperty (600, "bd_klv_height", "extra");
    // No entry had this id, so exactly one is appended. It was set under the type extra and is
    // found under EXTRA.
    EXPECT_EQ (root.getNumChildren(), children + 1);
    EXPECT_EQ ((int) processor.state.getStateValue ("bd_klv_height", "EXTRA"), 600);
    EXPECT_TRUE (processor.undoManager.canUndo());
}

TEST_F (PluginStateTest, GetStateValueReportsInvalid)
{
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_width", "EXTRA").toString(), "INVALID");
    processor.state.setStateProperty (1, "bd_klv_reddotstate", "EXTRA");
    // Asked again now that an EXTRA child exists: one with another id must not count as a match.
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_width", "EXTRA").toString(), "INVALID");
    EXPECT_EQ ((int) processor.state.getStateValue ("BD_KLV_REDDOTSTATE", "EXTRA"), 1);
}

TEST_F (PluginStateTest, MatrixQueriesNeverCreateChildren)
{
    const int children = processor.tree.state.getNumChildren();
    EXPECT_FALSE (processor.state.isModConnected ("LFO1", "VCO1 Tune"));
    EXPECT_EQ (processor.state.getLastModSource(), "");
    // Asking about a connection or the last source must not create the matrix as a side effect; an
    // invalid tree means that it doesn't exist yet.
    EXPECT_FALSE (processor.state.getModMatrixState().isValid());
    EXPECT_EQ (processor.tree.state.getNumChildren(), children);

    processor.state.setModConnection ("LFO1", "VCO1 Tune", true);
    EXPECT_TRUE (processor.state.isModConnected ("LFO1", "VCO1 Tune"));
    EXPECT_FALSE (processor.state.isModConnected ("LFO1", "VCO2 Tune"));
    processor.state.setModConnection ("LFO1", "VCO1 Tune", false);
    EXPECT_FALSE (processor.state.isModConnected ("LFO1", "VCO1 Tune"));
    // Disconnecting sets the flag to false and leaves both the source's child and the property in
    // place.
    EXPECT_EQ (processor.state.getModMatrixState().getNumChildren(), 1);
    EXPECT_TRUE (processor.state.getModMatrixState().getChild (0).hasProperty ("con_VCO1_Tune"));
}

// Every single-bit flip of a real state loads or is refused, and never leaves a non-finite
// parameter value behind.
TEST_F (PluginStateTest, BitFlippedStatesNeverPoisonTheInstance)
{
    processor.setValue ("bd_klv_vcf1freq_s", 440.0f);
    processor.state.setStateProperty ("Default", "bd_klv_presetname", "EXTRA");
    processor.state.setModConnection ("LFO1", "VCO1 Tune", true);
    const auto good = processor.saved();

    // One target takes every damaged block in turn, so trouble left by an earlier load can still
    // surface in a later one.
    StateTestProcessor target;

    for (size_t byte = 0; byte < good.getSize(); ++byte)
    {
        // The masks are 1, 8 and 128. In a stored digit, mask 8 turns 0 into 8 and mask 1 turns 4
        // into 5, so some blocks stay readable with another value, while others break the
        // structure.
        for (int bit : { 0, 3, 7 })
        {
            // Copies the good block each time, so exactly one bit differs and flips don't add up.
            auto bad = good;
            static_cast<juce::uint8*> (bad.getData())[byte] ^= (juce::uint8) (1 << bit);
            load (target, bad);

            for (auto* p : target.getParameters())
                ASSERT_TRUE (std::isfinite (p->getValue())) << byte << ":" << bit;
        }
    }

    // After all the damaged loads, the good block must still restore the target completely, down
    // to identical saved bytes.
    load (target, good);
    EXPECT_EQ (target.saved(), good);
}
