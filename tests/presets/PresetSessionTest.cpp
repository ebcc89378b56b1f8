/*
 * Runs presets::PresetSession against a real PluginProcessor to check that the sound, the stored
 * preset name and the modified mark change together or not at all. The name and one copy of the
 * mark are properties inside the processor's state, while further flags are atomics on the
 * processor, so the tests look at both. Preset files are made by a second processor and placed in
 * a folder of their own under the presets root, because the session refuses files outside it.
 * Comparing whole state blocks before and after shows that a failed load left no trace.
 */
#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "platform/XdgFolders.h"
#include "presets/PresetSession.h"

#include <gtest/gtest.h>

namespace
{
struct Session : ::testing::Test
{
    // JUCE must be up before the processor is built and still be there when it is destroyed, so
    // this stays the first member.
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    juce::File root = platform::presetsRootFolder();
    // The folder is named after the running test, which keeps tests from sharing files; TearDown
    // removes this folder and leaves the root.
    juce::File folder = root.getChildFile (juce::String ("session-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    presets::PresetFavourites favourites { nullptr };
    presets::PresetOperations ops { root, &favourites, platform::Trash (root.getSiblingFile ("TestTrash")) };
    // The session uses processor and root, so both are declared above it.
    presets::PresetSession session { processor, root };

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    // Serialises the live processor. Comparing two results relies on an unchanged state giving the
    // same bytes.
    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Takes the normalised value from 0 to 1, not the parameter's own units. The id must name an
    // existing parameter, as the pointer is used directly.
    void setParameter (const char* id, float normalised)
    {
        processor.getValueTreeState().getParameter (id)->setValueNotifyingHost (normalised);
    }

    float parameter (const char* id) { return processor.getValueTreeState().getParameter (id)->getValue(); }

    // Values come back as text, so the modified mark reads "0" or "1".
    juce::String extra (const juce::String& key) { return processor.getStateValue (key, names::extraChildType).toString(); }

    // A preset file written by another instance with one parameter moved.
    juce::File goodPreset (const juce::String& name, float cutoff)
    {
        // A separate processor writes the file, so preparing a preset leaves the processor under
        // test unchanged.
        PluginProcessor other;
        other.getValueTreeState().getParameter ("bd_klv_vcf1freq_s")->setValueNotifyingHost (cutoff);
        juce::MemoryBlock bytes;
        other.getStateInformation (bytes);
        const auto f = folder.getChildFile (name + ".KLVPreset");
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    }
};
} // namespace

TEST_F (Session, LoadingWritesTheNameAndClearsTheMark)
{
    const auto preset = goodPreset ("Warm", 0.25f);
    // The mark is set in the state property and in both atomics, so a load that cleared only some
    // of them would be caught.
    processor.setStateProperty (1, names::modifiedMarkKey, names::extraChildType);
    processor.presetModifiedMark.store (true);
    processor.presetDirty.store (true);
    int cleared = 0;
    session.onModifiedCleared = [&cleared] { ++cleared; };

    const auto r = session.load (preset);
    ASSERT_TRUE (r.ok) << r.message;
    // The tolerance allows for rounding as the value goes through the file.
    EXPECT_NEAR (parameter ("bd_klv_vcf1freq_s"), 0.25f, 1.0e-4f);
    // The stored name is relative to the presets root and has no extension; the display name is
    // only its last part.
    EXPECT_EQ (extra (names::presetNameKey), folder.getFileName() + "/Warm");
    EXPECT_EQ (session.getDisplayName(), "Warm");
    EXPECT_EQ (session.getStoredPresetFile(), preset);
    EXPECT_EQ (extra (names::modifiedMarkKey), "0");
    EXPECT_FALSE (processor.presetModifiedMark.load());
    EXPECT_FALSE (processor.presetDirty.load());
    EXPECT_EQ (cleared, 1);
}

// A table of broken files: none reaches the processor; sound and name stay as they were.
TEST_F (Session, BrokenPresetLeavesStateAndNameUnchanged)
{
    const auto good = goodPreset ("Good", 0.7f);
    ASSERT_TRUE (session.load (good).ok);
    // Moving the value from the loaded 0.7 to 0.4 makes the live state differ from the file. A
    // failed load that fell back to Good would therefore show up as a change.
    setParameter ("bd_klv_vcf1freq_s", 0.4f);
    processor.presetModifiedMark.store (true);
    const auto before = state();

    juce::MemoryBlock goodBytes;
    good.loadFileAsData (goodBytes);

    juce::MemoryBlock truncated (goodBytes.getData(), goodBytes.getSize() / 2);
    juce::MemoryBlock badMagic (goodBytes);
    // Spoiling one byte in a copy of good data makes that byte the only possible reason for the
    // refusal.
    static_cast<char*> (badMagic.getData())[0] = 'X';
    juce::MemoryBlock hugeLength (goodBytes);
    // In the layout copyXmlToBinary writes, byte 7 is the top byte of a little-endian length, so
    // 0x7f claims over two billion bytes.
    static_cast<unsigned char*> (hugeLength.getData())[7] = 0x7f;
    juce::MemoryBlock otherType;
    // This block is well formed but holds a different root element, so decoding cleanly is not
    // enough to be accepted.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), otherType);
    juce::MemoryBlock noise (4096);
    // The fixed seed gives the same noise on every run.
    juce::Random random (3);
    for (size_t i = 0; i < noise.getSize(); ++i)
        static_cast<char*> (noise.getData())[i] = (char) random.nextInt (256);

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() }, { "truncated", truncated }, { "bad magic", badMagic },
        { "huge length", hugeLength },    { "other type", otherType }, { "noise", noise },
    };

    for (const auto& [what, bytes] : cases)
    {
        const auto f = folder.getChildFile (juce::String (what) + ".KLVPreset");
        f.replaceWithData (bytes.getData(), bytes.getSize());

        const auto r = session.load (f);
        EXPECT_FALSE (r.ok) << what;
        EXPECT_EQ (r.title, "Load Preset");
        EXPECT_TRUE (r.message.isNotEmpty());
        EXPECT_EQ (state(), before) << what;
        EXPECT_EQ (session.getStoredPresetFile(), good) << what;
        // The atomic mark is checked by itself, since a load could clear it without altering the
        // serialised state.
        EXPECT_TRUE (processor.presetModifiedMark.load()) << what;
    }

    // Missing, a folder, and a file outside the presets root.
    const auto outside = root.getParentDirectory().getChildFile ("Outside.KLVPreset");
    // The bytes are good, so only the file's place can make the load fail.
    outside.replaceWithData (goodBytes.getData(), goodBytes.getSize());
    for (const auto& f : { folder.getChildFile ("Missing.KLVPreset"), folder, outside })
    {
        EXPECT_FALSE (session.load (f).ok) << f.getFullPathName();
        EXPECT_EQ (state(), before);
    }
    // TearDown deletes just the test's folder, and this file lies outside it.
    outside.deleteFile();
}

// Saving writes the name first and then the state, so the file names itself.
TEST_F (Session, SavedFilesCarryTheirOwnName)
{
    setParameter ("bd_klv_vcf1freq_s", 0.33f);
    processor.presetModifiedMark.store (true);

    const auto r = session.saveAs (ops, folder, "Bright Lead");
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_FALSE (processor.presetModifiedMark.load());

    juce::MemoryBlock bytes;
    r.file.loadFileAsData (bytes);
    // Equality holds only if the new name and the cleared mark were in the state when its bytes
    // were taken.
    EXPECT_EQ (bytes, state());

    // A fresh processor knows nothing of the session, so the name it reports must come from the
    // file.
    PluginProcessor other;
    other.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (other.getStateValue (names::presetNameKey, names::extraChildType).toString(),
               folder.getFileName() + "/Bright Lead");
    EXPECT_EQ (other.getStateValue (names::modifiedMarkKey, names::extraChildType).toString(), "0");

    // Overwrite of the same file after a change.
    setParameter ("bd_klv_vcf1freq_s", 0.9f);
    ASSERT_TRUE (session.overwrite (ops, r.file).ok);
    juce::MemoryBlock overwritten;
    r.file.loadFileAsData (overwritten);
    EXPECT_EQ (overwritten, state());
}

TEST_F (Session, FailedSaveKeepsTheOldNameAndMark)
{
    ASSERT_TRUE (session.load (goodPreset ("Current", 0.5f)).ok);
    const auto name = extra (names::presetNameKey);
    processor.setStateProperty (1, names::modifiedMarkKey, names::extraChildType);
    processor.presetModifiedMark.store (true);

    // The injected writer always reports failure, which imitates a failed write without needing a
    // full or read-only disk.
    presets::PresetOperations failing (root, nullptr, platform::Trash(),
                                       [] (const juce::File&, const juce::MemoryBlock&) { return false; });
    const auto r = session.saveAs (failing, folder, "Never");
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "Couldn't write the preset file.");
    // The name has to enter the state before the bytes are taken, so a failed write must put the
    // old name and mark back.
    EXPECT_EQ (extra (names::presetNameKey), name);
    EXPECT_EQ (extra (names::modifiedMarkKey), "1");
    EXPECT_TRUE (processor.presetModifiedMark.load());

    EXPECT_FALSE (session.overwrite (failing, session.getStoredPresetFile()).ok);
    EXPECT_EQ (extra (names::presetNameKey), name);
    EXPECT_TRUE (processor.presetModifiedMark.load());
}

TEST_F (Session, StoredNameFollowsRenamesAndNeverLeavesTheRoot)
{
    const auto preset = goodPreset ("Old", 0.5f);
    ASSERT_TRUE (session.load (preset).ok);

    // Renaming through the session updates the stored name in the same call.
    const auto r = session.renamePreset (ops, preset, "New");
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (session.getStoredPresetFile(), folder.getChildFile ("New.KLVPreset"));
    EXPECT_TRUE (session.isLoadedPreset (folder.getChildFile ("New.KLVPreset")));
    EXPECT_FALSE (session.isLoadedPreset (preset));

    const auto moved = ops.renameFolder (folder, folder.getFileName() + " moved");
    ASSERT_TRUE (moved.ok);
    // ops.renameFolder was called directly and does not know the session, so the result has to be
    // handed over before the stored name points to the new folder.
    session.follow (moved);
    EXPECT_EQ (session.getStoredPresetFile(), moved.file.getChildFile ("New.KLVPreset"));
    // The folder gets its old name back so that TearDown, which deletes by the original path,
    // finds it.
    ops.renameFolder (moved.file, folder.getFileName());

    // A state from elsewhere naming a place outside the root points nowhere.
    for (const auto* hostile : { "../../x", "..\\..\\x", "/etc/passwd" })
    {
        // The property is written directly, as a loaded state could bring it, so the check has to
        // happen when the name is read.
        processor.setStateProperty (juce::String (hostile), names::presetNameKey, names::extraChildType);
        EXPECT_EQ (session.getStoredPresetFile(), juce::File()) << hostile;
    }
}
