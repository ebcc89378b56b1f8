/*
 * Runs the default preset loader against a temporary folder tree and a test processor, then reads
 * back both the files and the live state. The fixture connects the loader to the processor's tree
 * and undo manager, and deletes the tree after each case. The cases cover the first start, an
 * existing, damaged or misplaced Default, places that cannot be written, and storing a new window
 * size in the Defaults. Counting the files below the root is how they show that nothing extra was
 * created or left behind.
 */
#include "core/DefaultPresetLoader.h"
#include "core/StateBinary.h"
#include "core/StateTestProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
struct DefaultPresetTest : ::testing::Test
{
    DefaultPresetTest()
    {
        loader.setValueTreeState (&processor.tree);
        loader.setUndoManager (&processor.undoManager);
    }

    ~DefaultPresetTest() override { root.deleteRecursively(); }

    // Reads a preset back through the same state parser as the program. A file that is absent or
    // holds no state gives null, which callers assert against before using the result.
    std::unique_ptr<juce::XmlElement> readXml (const juce::File& file) const
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return statebinary::parseStateXml (bytes.getData(), bytes.getSize());
    }

    // An absent entry gives "missing", so it cannot be mistaken for one that is present with an
    // empty value.
    static juce::String extra (const juce::XmlElement& xml, const juce::String& key)
    {
        for (auto* child : xml.getChildWithTagNameIterator ("EXTRA"))
            if (child->getStringAttribute ("id") == key)
                return child->getStringAttribute ("value");
        return "missing";
    }

    // Stores the XML in the binary state form, creating parent folders first. The text must be
    // well-formed, since the parse result is dereferenced unchecked.
    void writePreset (const juce::File& file, const juce::String& xmlText) const
    {
        juce::MemoryBlock bytes;
        statebinary::writeStateXml (*juce::parseXML (xmlText), bytes);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    // Counts through all sub-folders and includes hidden files, so a temporary file whose name
    // starts with a dot is counted too.
    int filesIn (const juce::File& where) const
    {
        return (int) where.findChildFiles (juce::File::findFiles, true, "*").size();
    }

    // Declared first so that JUCE is running before the processor and loader are built and until
    // they are gone, as members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    // Per process: CTest runs the cases side by side, and a folder two of them found free at
    // once would be deleted under the other.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("kolvo-default-test-" + juce::String (::getpid()), "", false);
    // Only a path at this point: neither it nor root is created here, so a case that writes
    // nothing itself begins as a first start.
    juce::File folder = root.getChildFile ("Brisel Devices/KOLVO/Presets");
    StateTestProcessor processor;
    DefaultPresetLoader loader { folder };
};
} // namespace

TEST (DefaultPresetLoaderFolder, IsBelowTheDocumentsOfTheTestHome)
{
    const DefaultPresetLoader loader;
    const auto expected = juce::File (juce::String (std::getenv ("HOME")))
                              .getChildFile ("Documents/Brisel Devices/KOLVO/Presets");
    EXPECT_EQ (loader.getPresetFolder(), expected);
}

TEST_F (DefaultPresetTest, FirstStartWritesAndLoadsTheDefault)
{
    // Set before the load so that the new file has something to prove: Default is written from the
    // processor's current state, and the second instance below must read this 4 back.
    processor.setValue ("bd_klv_output_s", 4.0f);
    loader.loadDefaultPreset (processor);

    const auto file = folder.getChildFile ("Default.KLVPreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (filesIn (root), 1); // no temporary file left behind

    const auto xml = readXml (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KOLVO");
    EXPECT_EQ (extra (*xml, "bd_klv_presetname"), "Default");
    EXPECT_EQ (extra (*xml, "bd_klv_width"), "1033.0");
    EXPECT_EQ (extra (*xml, "bd_klv_height"), "654.0");
    EXPECT_EQ (xml->getChildByName ("MODMATRIX"), nullptr);

    // The live state must carry the same entries as the file, not just the copy that was written.
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_presetname", "EXTRA").toString(), "Default");
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_width", "EXTRA").toString(), "1033.0");
    EXPECT_FALSE (processor.undoManager.canUndo()); // the load replaced the state

    // A second instance finds it and creates nothing new.
    StateTestProcessor second;
    DefaultPresetLoader again { folder };
    again.setValueTreeState (&second.tree);
    again.setUndoManager (&second.undoManager);
    // An unchanged time shows that the second instance did not rewrite the file. The 4 checked
    // below can then only come from reading it, as this processor was never given that value.
    const auto before = file.getLastModificationTime();
    again.loadDefaultPreset (second);
    EXPECT_EQ (file.getLastModificationTime(), before);
    EXPECT_EQ (second.value ("bd_klv_output_s"), 4.0f);
    EXPECT_EQ (filesIn (root), 1);
}

TEST_F (DefaultPresetTest, ExistingDefaultIsLoadedWhateverItsLetterCase)
{
    writePreset (folder.getChildFile ("default.klvpreset"),
                 "<KOLVO><PARAM id=\"bd_klv_output_s\" value=\"-3\"/><EXTRA id=\"bd_klv_presetname\" value=\"Default\"/></KOLVO>");
    loader.loadDefaultPreset (processor);

    // The -3 shows that the lower-case file was read, and the single file that no second Default
    // was written beside it.
    EXPECT_EQ (processor.value ("bd_klv_output_s"), -3.0f);
    EXPECT_EQ (filesIn (root), 1);
}

TEST_F (DefaultPresetTest, EmptyOrCorruptDefaultIsRewrittenWhole)
{
    // One file of no bytes and one whose bytes are no valid state; both must be replaced by a
    // complete Default.
    for (const char* content : { "", "VC2!garbage" })
    {
        const auto file = folder.getChildFile ("Default.KLVPreset");
        folder.createDirectory();
        file.replaceWithText (content);

        // A new processor and loader for each content, so the second pass cannot succeed on what
        // the first one left in memory.
        StateTestProcessor fresh;
        DefaultPresetLoader l { folder };
        l.setValueTreeState (&fresh.tree);
        l.setUndoManager (&fresh.undoManager);
        l.loadDefaultPreset (fresh);

        const auto xml = readXml (file);
        ASSERT_NE (xml, nullptr) << content;
        EXPECT_EQ (extra (*xml, "bd_klv_width"), "1033.0");
        EXPECT_EQ (filesIn (root), 1);
    }
}

TEST_F (DefaultPresetTest, UnwritableFolderLeavesNoFileAndKeepsTheEntries)
{
    root.getChildFile ("Brisel Devices/KOLVO").createDirectory();
    // A plain file in the folder's place makes creating the folder fail. It is also the one file
    // counted at the end.
    root.getChildFile ("Brisel Devices/KOLVO/Presets").replaceWithText ("a file where the folder should be");

    loader.loadDefaultPreset (processor);

    // The name and size entries are set in the live state even though no file could be written.
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_presetname", "EXTRA").toString(), "Default");
    EXPECT_EQ ((double) processor.state.getStateValue ("bd_klv_height", "EXTRA"), 654.0);
    EXPECT_EQ (filesIn (root), 1);
}

TEST_F (DefaultPresetTest, NoDocumentsFolderWritesNothing)
{
    // An invalid File stands for having no preset folder: loading still names the state, while
    // storing a size reports failure.
    DefaultPresetLoader nowhere { juce::File() };
    nowhere.setValueTreeState (&processor.tree);
    nowhere.setUndoManager (&processor.undoManager);
    nowhere.loadDefaultPreset (processor);
    EXPECT_EQ (processor.state.getStateValue ("bd_klv_presetname", "EXTRA").toString(), "Default");
    EXPECT_FALSE (nowhere.storeDefaultSize (1240.0f, 785.0f));
}

TEST_F (DefaultPresetTest, DefaultInASubFolderIsNotTheStartDefault)
{
    writePreset (folder.getChildFile ("Old/Default.KLVPreset"),
                 "<KOLVO><PARAM id=\"bd_klv_output_s\" value=\"9\"/></KOLVO>");
    loader.loadDefaultPreset (processor);

    // A new Default is written at the top level, and the value 0 shows that the 9 in the
    // sub-folder was not loaded.
    EXPECT_TRUE (folder.getChildFile ("Default.KLVPreset").existsAsFile());
    EXPECT_EQ (processor.value ("bd_klv_output_s"), 0.0f);
}

TEST_F (DefaultPresetTest, StoreDefaultSizeChangesOnlyTheSizeOfEachDefault)
{
    writePreset (folder.getChildFile ("Default.KLVPreset"),
                 "<KOLVO><PARAM id=\"bd_klv_output_s\" value=\"1\"/><EXTRA id=\"bd_klv_width\" value=\"1033.0\"/>"
                 "<EXTRA id=\"bd_klv_height\" value=\"654.0\"/><EXTRA id=\"bd_klv_presetname\" value=\"Default\"/></KOLVO>");
    // Has no size entries, so this one tests adding them, while the top-level Default tests
    // changing those it has.
    writePreset (folder.getChildFile ("Old/Default.KLVPreset"),
                 "<KOLVO><PARAM id=\"bd_klv_output_s\" value=\"9\"/></KOLVO>");
    // Lead has a width entry as well, so it would change if the size were written to presets other
    // than the Defaults.
    writePreset (folder.getChildFile ("Lead.KLVPreset"), "<KOLVO><EXTRA id=\"bd_klv_width\" value=\"1.0\"/></KOLVO>");
    const auto leadBefore = folder.getChildFile ("Lead.KLVPreset").loadFileAsString();

    ASSERT_TRUE (loader.storeDefaultSize (1240.0f, 785.0f));

    const auto top = readXml (folder.getChildFile ("Default.KLVPreset"));
    ASSERT_NE (top, nullptr);
    EXPECT_EQ (extra (*top, "bd_klv_width"), "1240.0");
    EXPECT_EQ (extra (*top, "bd_klv_height"), "785.0");
    EXPECT_EQ (extra (*top, "bd_klv_presetname"), "Default");
    EXPECT_EQ (top->getChildByName ("PARAM")->getStringAttribute ("value"), "1");
    // One parameter, width, height and name: the size entries were changed in place, as appending
    // them would give 6.
    EXPECT_EQ (top->getNumChildElements(), 4);

    // The sub-folder's Default keeps its own parameters and gains the two entries.
    const auto sub = readXml (folder.getChildFile ("Old/Default.KLVPreset"));
    ASSERT_NE (sub, nullptr);
    EXPECT_EQ (sub->getChildByName ("PARAM")->getStringAttribute ("value"), "9");
    EXPECT_EQ (extra (*sub, "bd_klv_width"), "1240.0");
    EXPECT_EQ (extra (*sub, "bd_klv_height"), "785.0");

    EXPECT_EQ (folder.getChildFile ("Lead.KLVPreset").loadFileAsString(), leadBefore);
    // The two Defaults and Lead, with no temporary file remaining.
    EXPECT_EQ (filesIn (root), 3);
}

TEST_F (DefaultPresetTest, StoreDefaultSizeKeepsUserFilesAndRemovesOnlyOwnLeftovers)
{
    writePreset (folder.getChildFile ("Default.KLVPreset"), "<KOLVO/>");
    // A leading dot alone must not mark a file as a leftover, since this is a preset of the
    // user's.
    writePreset (folder.getChildFile (".Hidden Lead.KLVPreset"), "<KOLVO/>");
    folder.getChildFile ("Bass/.Default.KLVPreset.kolvo-tmp-0123abcd").replaceWithText ("partial");
    folder.getChildFile ("notes.txt").replaceWithText ("mine");

    EXPECT_TRUE (loader.storeDefaultSize (800.0f, 500.0f));

    EXPECT_TRUE (folder.getChildFile (".Hidden Lead.KLVPreset").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Bass/.Default.KLVPreset.kolvo-tmp-0123abcd").exists());
}

TEST_F (DefaultPresetTest, StoreDefaultSizeLeavesInvalidDefaultsAndBadSizesAlone)
{
    const auto file = folder.getChildFile ("Default.KLVPreset");
    folder.createDirectory();
    file.replaceWithText ("not a state");

    // A Default that cannot be parsed is reported as a failure and its content kept, unlike at
    // loading, where it is rewritten.
    EXPECT_FALSE (loader.storeDefaultSize (1240.0f, 785.0f));
    EXPECT_EQ (file.loadFileAsString(), "not a state");

    // The file is now a valid state, so a refusal below can only be due to the size.
    writePreset (file, "<KOLVO/>");
    const auto before = file.loadFileAsString();
    // Each bad value is tried once as width and once as height beside a valid 500, so both
    // arguments must be checked. Zero and negative sizes are refused along with NaN and infinity.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, -5.0f })
    {
        EXPECT_FALSE (loader.storeDefaultSize (bad, 500.0f));
        EXPECT_FALSE (loader.storeDefaultSize (500.0f, bad));
    }
    EXPECT_EQ (file.loadFileAsString(), before);
}
