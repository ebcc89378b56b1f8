// The dropdown's rows, its search field, its keys and its outside-click catcher.
#include "gui/panels/MultiSelectDropdown.h"

namespace
{
juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

// A long name ("Aftertouch", "Mod Wheel") in a narrow list: a smaller font down to two thirds
// of the row's, before the name has to end in an ellipsis.
juce::Font fontToFit (const juce::Font& font, const juce::String& text, float width)
{
    // A width of 90 against a natural 120 gives a factor of 0.75, so a 20 px font becomes 15 px.
    // At a width of 60 the factor 0.5 is held at two thirds, and the caller's drawText has to
    // shorten the rest.
    const float natural = font.getStringWidthFloat (text);
    if (natural <= width || natural <= 0.0f)
        return font;
    return font.withHeight (font.getHeight() * std::max (width / natural, 2.0f / 3.0f));
}

// What each navigation key does to the highlighted row.
struct NavMove
{
    int keyCode;
    // Returns the raw target without limiting it to the list: Up on row 0 gives -1, and Page Down
    // from row 8 with a page of 5 gives 13 even if there are only 10 rows.
    int (*target) (int current, int page, int count);
};

const NavMove navMoves[] = {
    { juce::KeyPress::homeKey, [] (int, int, int) { return 0; } },
    { juce::KeyPress::endKey, [] (int, int, int count) { return count - 1; } },
    { juce::KeyPress::upKey, [] (int current, int, int) { return current - 1; } },
    { juce::KeyPress::downKey, [] (int current, int, int) { return current + 1; } },
    { juce::KeyPress::pageUpKey, [] (int current, int page, int) { return current - page; } },
    { juce::KeyPress::pageDownKey, [] (int current, int page, int) { return current + page; } },
};

// Return, Escape and Space are not in navMoves because they act on the popup or a row instead of
// moving the highlight. handleNavKey() deals with them separately, so a key added there must be
// added here too, or the search box will keep it as text input.
bool isNavigationKey (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    for (const auto& move : navMoves)
        if (code == move.keyCode)
            return true;
    return code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey || code == juce::KeyPress::spaceKey;
}
} // namespace

//==============================================================================================
MultiSelectDropdown::Row::Row (const Item& item, std::function<void (const juce::String&)> onClick,
                               std::function<void (int)> onHover, int index)
    : identifier (item.first), displayName (item.second), clickCallback (std::move (onClick)),
      hoverCallback (std::move (onHover)), rowIndex (index)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.wheelEnabled = false;
    knob.setLookAndFeel (&knobLook);
    // Added without being shown; resized() decides from knobHidden whether the knob appears.
    addChildComponent (knob);
}

MultiSelectDropdown::Row::~Row()
{
    // The attachment refers to the knob and must go while the knob still exists. The look is then
    // detached because JUCE requires that no component still uses a LookAndFeel when it is
    // destroyed.
    attachment.reset();
    knob.setLookAndFeel (nullptr);
}

// An empty or unknown ID creates no attachment, so the knob stays unbound, or keeps the binding of
// an earlier call. The image set is chosen either way.
void MultiSelectDropdown::Row::bind (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, bool unipolarItem)
{
    if (parameterID.isNotEmpty() && tree.getParameter (parameterID) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterID, knob);

    unipolar = unipolarItem;
    knobLook.loadImageSet (unipolar ? 1 : 2);
}

void MultiSelectDropdown::Row::hovered()
{
    if (hoverCallback)
        hoverCallback (rowIndex);
}

// The highlight moves to this row first, even when the press lands on the knob. The position is
// converted to row coordinates because the event may come from a child component. A press inside
// the knob's bounds only works the knob and does not toggle the row.
void MultiSelectDropdown::Row::mouseDown (const juce::MouseEvent& e)
{
    hovered();

    if (! knob.getBounds().contains (e.getEventRelativeTo (this).getPosition()) && clickCallback)
        clickCallback (identifier);
}

void MultiSelectDropdown::Row::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    knob.setVisible (! knobHidden);
    if (knobHidden)
    {
        // With empty bounds the knob contains no point, so mouseDown() accepts a click anywhere on
        // the row.
        knob.setBounds ({});
        return;
    }

    // A row of 200 by 30 gives the knob x 110, y 3, width 90 and height 24.
    const juce::Rectangle<int> area ((int) (0.55 * w), (int) (0.1 * h), (int) (0.45 * w), (int) (0.8 * h));
    knob.setBounds (area);
    knobLook.setDrawArea ((float) area.getWidth(), (float) area.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

void MultiSelectDropdown::Row::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.fillAll (juce::Colour (0xff555555));
    // 0x66 is 40% black, which darkens the opaque grey from 0x55 to about 0x33.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x66));

    // The two fills are independent and add up: a row that is both highlighted and ticked shows
    // the brighter inner rectangle within the outer one. The max calls keep the sizes from going
    // negative in very small rows.
    if (highlighted)
    {
        g.setColour (white (0x1f));
        g.fillRoundedRectangle (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f), 4.0f);
    }
    if (ticked)
    {
        g.setColour (white (0x14));
        g.fillRoundedRectangle (3.0f, 3.0f, std::max (w - 6.0f, 0.0f), std::max (h - 6.0f, 0.0f), 4.0f);
    }

    juce::Font font (0.6f * h);
    font.setHorizontalScale (0.9f);
    g.setFont (font);

    const float k = std::min (w, 0.16f * w);
    if (ticked)
    {
        g.setColour (white (0xe6));
        g.drawText (juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x93")), juce::Rectangle<float> (0.0f, 0.0f, k, h),
                    juce::Justification::centred, false);
    }

    const float m = std::min (w - k, 0.1f * w);
    g.setColour (white (0xe6));

    if (singleChoice != 0)
    {
        // For a row 200 wide, k is 32 and m is 20, so the name starts at 58 and has 136 to fit in,
        // leaving 6 px free on either side.
        const juce::Rectangle<float> nameArea (k + m + 6.0f, 0.0f, std::max (w - k - m - 12.0f, 0.0f), h);
        g.setFont (fontToFit (font, displayName, nameArea.getWidth()));
        g.drawText (displayName, nameArea, juce::Justification::centredLeft, true);
        // The name may have shrunk the font; the mark is drawn at the full row size whatever the
        // name's length.
        g.setFont (font);
        if (marked)
            g.drawText ("*", juce::Rectangle<float> (k, 0.0f, m, h), juce::Justification::topRight, false);
    }
    else
    {
        const float nameWidth = std::min (w, 0.85f * w);
        g.setFont (fontToFit (font, displayName, nameWidth));
        g.drawText (displayName, juce::Rectangle<float> (w - nameWidth, 0.0f, nameWidth, h), juce::Justification::centredLeft, true);
    }

    g.setColour (white (0x0f));
    g.drawLine (0.0f, h - 1.0f, w, h - 1.0f, 1.0f);
}

//==============================================================================================
MultiSelectDropdown::NavForwardingSearchBox::NavForwardingSearchBox (MultiSelectDropdown& forDropdown) : dropdown (&forDropdown)
{
    setMultiLine (false);
}

// Navigation keys go to the dropdown and never reach the editor, even when the dropdown declines
// them. Space therefore cannot be typed into a search, and Home and End do not move the caret.
bool MultiSelectDropdown::NavForwardingSearchBox::keyPressed (const juce::KeyPress& key)
{
    if (isNavigationKey (key))
        return dropdown->handleNavKey (key);

    return juce::TextEditor::keyPressed (key);
}

//==============================================================================================
bool MultiSelectDropdown::keyPressed (const juce::KeyPress& key)
{
    return handleNavKey (key);
}

// Shared by the dropdown's own keyPressed() and the search box. Returning false tells JUCE the key
// was not used, which is the case whenever the popup is closed.
bool MultiSelectDropdown::handleNavKey (const juce::KeyPress& key)
{
    if (! isPopupShowing())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        closePopup();
        return true;
    }

    // Escape is tested above this so that it still closes a popup whose list is empty.
    if (rows.isEmpty())
        return false;

    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        // The highlight may lie outside the current rows, so it is limited before it is used as an
        // index.
        clampHighlight();
        const int index = highlightedIndex;
        if (auto* row = rows[index])
        {
            const auto identifier = row->identifier; // the callback may rebuild the rows
            // The callback may also delete the dropdown itself. The SafePointer turns null in that
            // case, and no member is touched afterwards.
            juce::Component::SafePointer<MultiSelectDropdown> self (this);
            toggleItem (identifier);
            if (self != nullptr)
                scrollIntoView (highlightedIndex);
        }
        return true;
    }

    for (const auto& move : navMoves)
    {
        if (code == move.keyCode)
        {
            setHighlightedIndex (move.target (highlightedIndex, pageSize(), rows.size()));
            return true;
        }
    }

    return false;
}

//==============================================================================================
void MultiSelectDropdown::OutsideClickCatcher::mouseDown (const juce::MouseEvent& e)
{
    // The owner is held through a pointer that can become null, so it is checked before any
    // coordinates are converted.
    auto* ownerComponent = dropdown.owner.getComponent();
    if (ownerComponent == nullptr || ! dropdown.isPopupShowing())
        return;

    const auto where = e.getEventRelativeTo (ownerComponent).getPosition();
    // The press, the header and the popup are all converted to the owner's coordinates so that
    // they can be compared. A press on the header or inside the popup leaves it open here; one
    // anywhere else closes it.
    const auto headerArea = ownerComponent->getLocalArea (&dropdown, dropdown.header.getBounds());
    const auto popupArea = ownerComponent->getLocalArea (&dropdown, dropdown.popup.getBounds());

    if (! headerArea.contains (where) && ! popupArea.contains (where))
        dropdown.closePopup();
}
