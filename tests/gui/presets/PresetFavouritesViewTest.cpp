// The stars and the favourites view, and the tree's keys: what a click on a star, the
// "Favorites" node and the arrow keys in the tree do.
#include "BrowserFixture.h"

using namespace BrowserTest;

namespace
{
class FavouritesView : public BrowserFixture
{
public:
    void prepare()
    {
        writePreset ("Pads/Warm", 1.0f);
        writePreset ("Pads/Airy", 2.0f);
        writePreset ("Bass/Deep", 3.0f);
        open();
        openBrowser();
    }

    void star (const juce::String& name)
    {
        const int row = rowOf (name);
        ASSERT_GE (row, 0) << name;
        window->click (starPoint (row));
        H::pump (20);
    }

    juce::String stored()
    {
        auto settings = platform::openPresetSettings();
        return settings->getValue ("favoritePresets");
    }
};
} // namespace

TEST_F (FavouritesView, AStarMarksWithoutLoadingAndTheFavouritesListThemSorted)
{
    prepare();
    clickFolder (root.getChildFile ("Pads"));
    star ("Warm");
    star ("Airy");
    EXPECT_EQ (storedName(), "Default") << "a star loads nothing";
    EXPECT_EQ (stored(), preset ("Pads/Warm").getFullPathName() + "\n" + preset ("Pads/Airy").getFullPathName());
    clickFolder (root.getChildFile ("Bass"));
    star ("Deep");

    clickFavourites();
    EXPECT_TRUE (manager().getListModel().isShowingFavourites());
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Airy", "Deep", "Warm" }));
    EXPECT_FALSE (manager().getNewFolderButton().isEnabled());
    EXPECT_FALSE (manager().getDeleteButton().isEnabled());

    // A click on a favourite loads it and allows its delete.
    clickRow ("Deep");
    EXPECT_EQ (storedName(), "Bass/Deep");
    EXPECT_TRUE (manager().getDeleteButton().isEnabled());

    // Un-starred in the favourites view, it leaves the list at once; in a folder only the
    // star changes.
    star ("Airy");
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Deep", "Warm" }));
    clickFolder (root.getChildFile ("Pads"));
    star ("Warm");
    EXPECT_EQ (rowNames(), juce::StringArray ({ "Airy", "Warm" }));
    EXPECT_EQ (stored(), preset ("Bass/Deep").getFullPathName());
}

TEST_F (FavouritesView, TheTreesKeysMoveTheSelectionAndRightLoadsIntoTheList)
{
    prepare();
    clickFolder (root);
    tree().grabKeyboardFocus();
    keyTo (tree(), juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (manager().getListModel().getCurrentFolder(), root.getChildFile ("Bass"));
    keyTo (tree(), juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (manager().getListModel().getCurrentFolder(), root.getChildFile ("Pads"));
    keyTo (tree(), juce::KeyPress (juce::KeyPress::homeKey));
    EXPECT_TRUE (manager().getListModel().isShowingFavourites());
    keyTo (tree(), juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (manager().getListModel().getCurrentFolder(), root.getChildFile ("Pads"));

    // Return closes and opens a folder with subfolders.
    keyTo (tree(), juce::KeyPress (juce::KeyPress::upKey));
    keyTo (tree(), juce::KeyPress (juce::KeyPress::upKey));
    ASSERT_EQ (manager().getListModel().getCurrentFolder(), root);
    auto* rootItem = manager().getRootFolderItem();
    keyTo (tree(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (rootItem->isOpen());
    keyTo (tree(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (rootItem->isOpen());

    // Right takes the list's first row; Left goes back to the tree. (Where the focus went is not
    // checked: the window system's focus may be with another test's window.)
    keyTo (tree(), juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (storedName(), "Default");
    keyTo (list(), juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (list().getSelectedRow(), -1);

    // Return in the list closes the browser.
    list().grabKeyboardFocus();
    keyTo (list(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (manager().isBrowserVisible());
}

// The main panel closes the open browser on a press outside it, unless it is asking.
TEST_F (FavouritesView, APressOutsideClosesTheBrowserUnlessAQuestionIsOpen)
{
    prepare();
    const juce::Point<float> outside (40.0f, 640.0f);
    clickRow ("Default");
    click (manager().getDeleteButton());
    ASSERT_TRUE (manager().getDeleteQuestion().isVisible());
    window->click (outside);
    H::pump (20);
    EXPECT_TRUE (manager().isBrowserVisible());

    click (manager().getDeleteQuestion().getConfirmButton()); // the notice's confirm closes it
    EXPECT_FALSE (manager().isInlinePanelVisible());
    EXPECT_TRUE (preset ("Default").existsAsFile());
    window->click (outside);
    H::pump (20);
    EXPECT_FALSE (manager().isBrowserVisible());
}
