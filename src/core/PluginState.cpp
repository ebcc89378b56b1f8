/*
 * Saves, loads and edits the one ValueTree that holds the parameters, the extra values and the
 * modulation connections. A load parses the bytes into a separate tree, repairs it there and swaps
 * it in as the last step, so rejected bytes leave the live tree as it was. Repairs bypass the undo
 * manager because that tree is not live yet, while the later edits of properties and connections
 * go through it. Modulation names are sanitised on both writing and reading, so the two sides meet
 * on the same key.
 */
#include "core/PluginState.h"

#include "core/ModRoutingTable.h"
#include "core/NameTables.h"
#include "core/StateBinary.h"

#include <algorithm>
#include <cmath>
#include <set>

using namespace statenames;

// The same rule as the amount parameters' identifiers.
juce::String sanitiseModName (const juce::String& name)
{
    return sanitiseParamIDPart (name);
}

// Both arguments are kept as references, so the parameter tree and the undo manager must outlive
// this object.
PluginState::PluginState (juce::AudioProcessorValueTreeState& tree, juce::UndoManager& um)
    : parameterTree (tree), undoManager (um)
{
}

//==============================================================================================
void PluginState::save (juce::MemoryBlock& destData) const
{
    const auto copy = parameterTree.copyState(); // flushes and copies under the tree's lock

    // Without XML the block is emptied, so the caller does not take its old content for a saved
    // state.
    if (const auto xml = copy.createXml())
        statebinary::writeStateXml (*xml, destData);
    else
        destData.reset();
}

namespace
{
// An attribute written twice would become two properties of one name: the parameter tree
// reads the first, a saved copy keeps the last. One value per name (the last) keeps the
// instance and its saved state the same.
void removeDuplicateAttributes (juce::XmlElement& element)
{
    const int count = element.getNumAttributes();
    bool duplicated = false;

    for (int i = 1; i < count && ! duplicated; ++i)
        for (int k = 0; k < i && ! duplicated; ++k)
            duplicated = element.getAttributeName (i) == element.getAttributeName (k);

    if (duplicated)
    {
        // Names and values are copied out first, because removeAllAttributes destroys the
        // originals.
        juce::StringArray attributeNames, attributeValues;

        for (int i = 0; i < count; ++i)
        {
            attributeNames.add (element.getAttributeName (i));
            attributeValues.add (element.getAttributeValue (i));
        }

        element.removeAllAttributes();

        // setAttribute overwrites a name that is already there, so the last value wins: a="1"
        // b="2" a="3" becomes a="3" b="2".
        for (int i = 0; i < count; ++i)
            element.setAttribute (attributeNames[i], attributeValues[i]);
    }

    // One call per nesting level; parseStateXml has already refused elements nested deeper than
    // maxElementDepth, which bounds the recursion.
    for (auto* child : element.getChildIterator())
        removeDuplicateAttributes (*child);
}
} // namespace

bool PluginState::load (const void* data, size_t sizeInBytes)
{
    const auto xml = statebinary::parseStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameterTree.state.getType().toString()))
        return false;

    // Has to come before fromXml, which turns each attribute into a property.
    removeDuplicateAttributes (*xml);

    const auto loaded = juce::ValueTree::fromXml (*xml);

    if (! loaded.isValid())
        return false;

    // The root keeps the tree's own type, whatever letter case the bytes used.
    juce::ValueTree newState (parameterTree.state.getType());
    newState.copyPropertiesAndChildrenFrom (loaded, nullptr);
    completeParameters (newState);
    removeNonFiniteExtras (newState);

    parameterTree.replaceState (newState);
    return true;
}

// Outside values must not reach the engine: a NaN would pass the framework's range clamp.
void PluginState::completeParameters (juce::ValueTree& newState) const
{
    std::set<juce::String> present;

    for (auto child : newState)
    {
        if (! child.hasType (paramChildType))
            continue;

        const auto id = child[idProperty].toString();
        auto* parameter = parameterTree.getParameter (id);

        if (parameter == nullptr)
            continue;

        // Noted before the value is looked at, so a child without a value still counts as present
        // and gets no second child in the loop below.
        present.insert (id);

        const auto& range = parameter->getNormalisableRange();
        const auto defaultValue = range.convertFrom0to1 (parameter->getDefaultValue());
        const auto* stored = child.getPropertyPointer (valueProperty);

        if (stored == nullptr)
            continue; // the framework gives a missing value the default

        const auto value = (double) *stored;

        // Checked as double and as float because parameters work in float: 1e300 is finite as a
        // double but not as a float, so it loads as the default. A finite value outside the range
        // moves to the nearer end, for example 45 to 30 in a range of 0.01 to 30.
        if (! std::isfinite (value) || ! std::isfinite ((float) value))
            child.setProperty (valueProperty, (double) defaultValue, nullptr);
        else if (value < range.start || value > range.end)
            child.setProperty (valueProperty, (double) juce::jlimit (range.start, range.end, (float) value), nullptr);
    }

    for (auto* parameter : parameterTree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        // The last test skips a parameter that the tree does not know under its ID, or whose ID
        // leads to another object.
        if (ranged == nullptr || present.count (ranged->paramID) > 0
            || parameterTree.getParameter (ranged->paramID) != ranged)
            continue;

        juce::ValueTree child (paramChildType);
        child.setProperty (idProperty, ranged->paramID, nullptr);
        // The default is stored normalised, while the tree holds plain values, hence the
        // conversion.
        child.setProperty (valueProperty, (double) ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        newState.appendChild (child, nullptr);
    }
}

// The editor reads its size, marks and section variants as numbers: an entry whose number
// is not finite is dropped, so it reads as missing ("INVALID") rather than as NaN.
void PluginState::removeNonFiniteExtras (juce::ValueTree& newState)
{
    const juce::String numericKeys[] = { names::editorWidthKey, names::editorHeightKey, names::modifiedMarkKey,
                                         names::vcoVariantKey, names::vcfVariantKey, names::egVariantKey,
                                         names::lfoVariantKey };

    // Runs backwards, since removing a child shifts the index of those after it.
    for (int i = newState.getNumChildren(); --i >= 0;)
    {
        const auto child = newState.getChild (i);

        if (! child.hasType (extraTypeId))
            continue;

        const auto key = child[idProperty].toString();

        if (std::none_of (std::begin (numericKeys), std::end (numericKeys),
                          [&key] (const juce::String& k) { return k.equalsIgnoreCase (key); }))
            continue;

        // A missing value or text that is not a number converts to 0, which is finite, so such an
        // entry stays.
        const auto number = (double) child[valueProperty];

        if (! std::isfinite (number) || ! std::isfinite ((float) number))
            newState.removeChild (i, nullptr);
    }
}

//==============================================================================================
void PluginState::setStateProperty (const juce::var& value, const juce::String& key, const juce::String& childType)
{
    auto& state = root();
    bool found = false;

    // Does not stop at the first match: duplicates are all set, so getStateValue, which returns
    // the first, sees the new value too.
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        auto child = state.getChild (i);

        if (child.getType().toString().equalsIgnoreCase (childType)
            && child[idProperty].toString().equalsIgnoreCase (key))
        {
            child.setProperty (valueProperty, value, &undoManager);
            found = true;
        }
    }

    // An empty type cannot be made into an Identifier, so nothing is appended for it.
    if (found || childType.isEmpty())
        return;

    juce::ValueTree child { juce::Identifier (childType) };
    child.setProperty (idProperty, key, &undoManager);
    child.setProperty (valueProperty, value, &undoManager);
    state.appendChild (child, &undoManager);
}

juce::var PluginState::getStateValue (const juce::String& key, const juce::String& childType) const
{
    const auto& state = root();

    if (childType.isEmpty() || ! state.getChildWithName (childType).isValid())
        return names::invalidStateValue;

    // A matching child that has no value property gives an empty var here, not the invalid marker.
    for (const auto& child : state)
        if (child.getType().toString().equalsIgnoreCase (childType)
            && child[idProperty].toString().equalsIgnoreCase (key))
            return child[valueProperty];

    return names::invalidStateValue;
}

//==============================================================================================
juce::ValueTree PluginState::getModMatrixState() const
{
    // Gives an invalid tree when there is no matrix yet. Reading from that is harmless and yields
    // empty results, which getLastModSource and findSourceChild rely on; writers call
    // getOrCreateModMatrixState.
    return root().getChildWithName (modMatrixType);
}

juce::ValueTree PluginState::getOrCreateModMatrixState()
{
    auto matrix = getModMatrixState();

    if (! matrix.isValid())
    {
        matrix = juce::ValueTree (modMatrixType);
        root().appendChild (matrix, &undoManager);
    }

    return matrix;
}

juce::String PluginState::getLastModSource() const
{
    return getModMatrixState()[lastSourceProperty].toString();
}

void PluginState::setLastModSource (const juce::String& source)
{
    getOrCreateModMatrixState().setProperty (lastSourceProperty, source, &undoManager);
}

juce::ValueTree PluginState::findSourceChild (const juce::String& source) const
{
    return getModMatrixState().getChildWithProperty (sourceProperty, sanitiseModName (source));
}

void PluginState::setModConnection (const juce::String& source, const juce::String& destination, bool connected)
{
    auto matrix = getOrCreateModMatrixState();
    auto src = matrix.getChildWithProperty (sourceProperty, sanitiseModName (source));

    // The source's child is created on first use, even when the call only disconnects.
    if (! src.isValid())
    {
        src = juce::ValueTree (sourceChildType);
        src.setProperty (sourceProperty, sanitiseModName (source), &undoManager);
        matrix.appendChild (src, &undoManager);
    }

    // Each destination is one property on the source's child: "VCF Cutoff" is kept as
    // "con_VCF_Cutoff". Disconnecting stores false and leaves the property in place.
    src.setProperty (connectionPrefix + sanitiseModName (destination), connected, &undoManager);
}

bool PluginState::isModConnected (const juce::String& source, const juce::String& destination) const
{
    const auto src = findSourceChild (source);

    if (! src.isValid())
        return false;

    // A destination that was never set reads as false, the same as a disconnected one. After a
    // load the flag is text, "1" or "0", and the cast to bool handles that too.
    return (bool) src.getProperty (connectionPrefix + sanitiseModName (destination), false);
}

float PluginState::getRawParameterValue (const juce::String& parameterID) const
{
    // The value is an atomic in plain units, not the normalised 0 to 1 position.
    if (auto* raw = parameterTree.getRawParameterValue (parameterID))
        return raw->load();

    return 0.0f;
}
