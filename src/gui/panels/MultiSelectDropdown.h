#pragma once

#include "gui/ButtonLAF.h"
#include "gui/MSlider.h"
#include "gui/SliderLAF.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>

/** A list that opens below a header button: rows of (identifier, display name), each with a
    tick, an optional mark and an optional amount knob bound to a parameter, an optional
    search field and keyboard navigation. Single choice replaces the selection and closes the
    list; multiple choice toggles rows. It knows nothing of what the items mean: the owner
    supplies the items and the callbacks. */
class MultiSelectDropdown : public juce::Component,
                            private juce::Button::Listener,
                            private juce::TextEditor::Listener
{
public:
    using Item = std::pair<juce::String, juce::String>; // identifier, display name

    /** One row of the list. It takes clicks on itself; a press on its knob only moves the knob. */
    class Row : public juce::Component
    {
    public:
        Row (const Item& item, std::function<void (const juce::String&)> onClick, std::function<void (int)> onHover, int index);
        ~Row() override;

        void mouseMove (const juce::MouseEvent&) override { hovered(); }
        void mouseEnter (const juce::MouseEvent&) override { hovered(); }
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        /** Binds the knob to the parameter (or leaves it unbound when the tree lacks it). */
        void bind (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, bool unipolarItem);

        bool marked = false;
        bool knobHidden = true;
        const juce::String identifier, displayName;
        bool ticked = false;
        bool highlighted = false;
        int singleChoice = 0;

        MSlider& getKnob() noexcept { return knob; }
        LAFs::SliderLAF& getKnobLook() noexcept { return knobLook; }
        bool isBound() const noexcept { return attachment != nullptr; }
        bool isUnipolar() const noexcept { return unipolar; }
        int getIndex() const noexcept { return rowIndex; }

    private:
        void hovered();

        // The look is declared before the knob it draws, the attachment after it.
        LAFs::SliderLAF knobLook { 2, 0 };
        MSlider knob { juce::String() };
        std::function<void (const juce::String&)> clickCallback;
        std::function<void (int)> hoverCallback;
        int rowIndex = 0;
        bool unipolar = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    /** The search field; navigation keys go to the list, everything else is typed. */
    class NavForwardingSearchBox : public juce::TextEditor
    {
    public:
        explicit NavForwardingSearchBox (MultiSelectDropdown& owner);
        bool keyPressed (const juce::KeyPress&) override;

    private:
        MultiSelectDropdown* dropdown;
    };

    /** The plain component that holds the rows. */
    class Content : public juce::Component
    {
    };

    explicit MultiSelectDropdown (const juce::String& name);
    ~MultiSelectDropdown() override;

    //==========================================================================================
    // Set-up by the owner.
    void setSearchDisabled (bool disabled);
    void setAmountKnobsHidden (bool hidden);
    void setItems (const juce::Array<Item>& newItems);
    void setSelectedIds (const juce::StringArray& ids);
    juce::StringArray getSelectedIds() const;
    void refreshMarks();
    void updateHeaderText();
    void setOwner (juce::Component* newOwner);

    std::function<void (const juce::StringArray&)> onSelectionChanged;
    std::function<bool (const juce::String&)> isItemMarked;
    bool searchDisabled = true;
    bool amountKnobsHidden = true;
    bool singleChoice = false;
    juce::AudioProcessorValueTreeState* parameterTree = nullptr;
    std::function<juce::String (const juce::String&)> getAmountParamId;
    std::function<bool (const juce::String&)> isUnipolarItem;

    //==========================================================================================
    // What the user does.
    void toggleItem (const juce::String& identifier);
    bool handleNavKey (const juce::KeyPress& key);
    void setHighlightedIndex (int index);
    int pageSize() const noexcept;

    bool isPopupShowing() const noexcept { return popup.isVisible(); }
    void openPopup();
    void closePopup();

    //==========================================================================================
    // What tests and the owner read.
    int getNumRows() const noexcept { return rows.size(); }
    Row* getRow (int index) const noexcept { return rows[index]; }
    int getHighlightedIndex() const noexcept { return highlightedIndex; }
    int getRowHeight() const noexcept { return rowHeight; }
    juce::String getHeaderText() const { return header.getButtonText(); }
    juce::ToggleButton& getHeaderButton() noexcept { return header; }
    LAFs::ButtonLAF& getHeaderLook() noexcept { return headerLook; }
    juce::Component& getPopup() noexcept { return popup; }
    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::Viewport& getRowsViewport() noexcept { return rowsViewport; }
    const juce::Array<Item>& getItems() const noexcept { return items; }

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    /** Closes the list on a press anywhere on the owner outside the header and the list. */
    class OutsideClickCatcher : public juce::MouseListener
    {
    public:
        explicit OutsideClickCatcher (MultiSelectDropdown& d) : dropdown (d) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        MultiSelectDropdown& dropdown;
    };

    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    void onRowClicked (const juce::String& identifier) { toggleItem (identifier); }
    void onRowHovered (int index) { setHighlightedIndex (index); }
    void applyFilter();
    void rebuildRows();
    void layoutRows();
    void refreshTicks();
    void scrollIntoView (int index);
    void clampHighlight();
    void clearSelection();
    bool usesViewport() const;
    juce::String displayNameOf (const juce::String& identifier) const;

    LAFs::ButtonLAF headerLook { 22, 0, false };
    juce::ToggleButton header;
    juce::Component popup;
    NavForwardingSearchBox searchBox { *this };
    juce::TextButton clearButton { "Clear" };
    juce::Viewport rowsViewport;
    Content content;
    juce::Array<Item> items;
    juce::StringArray lowerNames;
    juce::Array<int> filtered;
    std::unordered_set<juce::String> selected;
    juce::OwnedArray<Row> rows;
    juce::Component::SafePointer<juce::Component> owner;
    OutsideClickCatcher outsideClickCatcher { *this };
    int searchBarHeightCap = 28;
    int rowHeight = 24;
    bool focusSearch = true;
    int highlightedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiSelectDropdown)
};
