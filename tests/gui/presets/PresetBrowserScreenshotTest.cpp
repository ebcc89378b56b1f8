// Pictures of the browser inside the whole editor at its design size: collapsed, open, with
// the save-as panel and with a question. Each is saved for a look, and checked for the parts
// that must show.
#include "BrowserFixture.h"

using namespace BrowserTest;

namespace
{
class Screenshots : public BrowserFixture
{
public:
    void prepare()
    {
        for (const auto* name : { "Bass/Round", "Bass/Sub 2", "Bass/Sub 10", "Leads/Bright", "Leads/Sync Lead", "Pads/Warm",
                                  "Pads/Strings/Slow", "Brass", "Keys" })
            writePreset (name, 5.0f);
        open();
        ASSERT_EQ (editor->getWidth(), 1033);
        ASSERT_EQ (editor->getHeight(), 654);
    }

    juce::Image shoot (const juce::String& name)
    {
        H::pump (120);
        auto shot = H::snapshot (*editor);
        EXPECT_TRUE (H::saveSnapshot (shot, name).existsAsFile()) << name;
        return shot;
    }

    // Mean brightness of a part of the manager in the picture.
    float brightness (const juce::Image& shot, juce::Component& part)
    {
        const auto r = editor->getLocalArea (&part, part.getLocalBounds()).getIntersection (shot.getBounds());
        double sum = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                sum += shot.getPixelAt (x, y).getBrightness();
        return r.isEmpty() ? 0.0f : (float) (sum / (r.getWidth() * r.getHeight()));
    }
};
} // namespace

TEST_F (Screenshots, OfTheBrowserInTheEditor)
{
    prepare();
    setExtra (names::presetNameKey, "Pads/Warm");
    manager().updatePresetNameDisplay();
    processor->presetModifiedMark = true;

    const auto collapsed = shoot ("browser_collapsed");
    EXPECT_FALSE (manager().getList().isShowing());

    openBrowser();
    window->click (starPoint (rowOf ("Warm")));
    H::pump (30);
    const auto open = shoot ("browser_open");
    EXPECT_EQ (list().getSelectedRow(), rowOf ("Warm"));
    EXPECT_LT (brightness (open, tree()), brightness (collapsed, tree())) << "the veil and the dark tree cover the panels";

    click (manager().getSaveAsButton());
    const auto saveAs = shoot ("browser_save_as");
    EXPECT_TRUE (manager().getSaveAsPanel().isShowing());
    EXPECT_GT (H::difference (saveAs, open), 0.5);
    keyTo (manager().getSaveAsPanel().getEditor(), juce::KeyPress (juce::KeyPress::escapeKey));

    clickRow ("Warm");
    click (manager().getDeleteButton());
    const auto question = shoot ("browser_question");
    EXPECT_TRUE (manager().getDeleteQuestion().isShowing());
    EXPECT_GT (H::difference (question, open), 0.5);
}
