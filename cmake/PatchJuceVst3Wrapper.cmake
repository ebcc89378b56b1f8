# Two faults and one gap of JUCE 7.0.5's VST3 wrapper are patched here (the others are
# described below).
# The wrapper trusts the size field of its private block at the end of a saved
# state: a corrupt size makes it hand the plug-in a length far beyond the data (or wrap below
# zero), and the host crashes while loading. The build compiles a copy of the wrapper with
# that one check added, in place of the module's own file. The copy is made at configure time
# and fails loudly if the framework's text ever differs from what the patch expects.
function(kolvo_patch_juce_vst3_wrapper)
    get_target_property(module_path juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client "${module_path}/juce_audio_plugin_client")
    set(original_entry "${client}/juce_audio_plugin_client_VST3.cpp")
    set(original_wrapper "${client}/VST3/juce_VST3_Wrapper.cpp")
    set(patched "${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client_VST3.cpp")

    file(READ "${original_wrapper}" text)

    set(unguarded [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]=])
    set(guarded [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Patched by the KOLVO build: a private block larger than the state around it
                // is corrupt. The whole state then goes to the plug-in, which checks its own
                // length, instead of a wrapped-around size.
                const auto trailerSize = (uint64) jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size >= trailerSize && privateDataSize <= size - trailerSize)
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]=])

    string(FIND "${text}" "${unguarded}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The VST3 wrapper's private-state code is not the one the KOLVO patch expects: ${original_wrapper}")
    endif()

    string(REPLACE "${unguarded}" "${guarded}" text "${text}")

    # Second patch: a host block longer than the host announced in setupProcessing would run
    # past the wrapper's scratch buffers and corrupt the heap. They grow to fit instead; that
    # allocates, but only for a host that breaks its own promise.
    set(unchecked_block [=[
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;
]=])
    set(checked_block [=[
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;

        // Patched by the KOLVO build: negative lengths are refused, longer blocks than
        // announced grow the scratch buffers rather than overrun them.
        if (data.numSamples < 0)
            return kInvalidArgument;

        if (data.numSamples > processSetup.maxSamplesPerBlock)
        {
            processSetup.maxSamplesPerBlock = data.numSamples;
            bufferMapper.prepare ((int) data.numSamples);
        }
]=])
    string(FIND "${text}" "${unchecked_block}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The VST3 wrapper's process() is not the one the KOLVO patch expects: ${original_wrapper}")
    endif()
    string(REPLACE "${unchecked_block}" "${checked_block}" text "${text}")
    # Third patch: the wrapper's editor view does not offer VST3's parameter finder, so a host
    # could never ask which parameter lies under the mouse and the editor's
    # getControlParameterIndex went unused. The view now answers through it.
    set(editor_bases [=[
    class JuceVST3Editor  : public Vst::EditorView,
                            public Steinberg::IPlugViewContentScaleSupport,
                            private Timer
    {]=])
    set(editor_bases_with_finder [=[
    class JuceVST3Editor  : public Vst::EditorView,
                            public Steinberg::IPlugViewContentScaleSupport,
                            public Vst::IParameterFinder,
                            private Timer
    {]=])
    set(editor_query [=[
            const auto result = testFor (*this, targetIID, UniqueBase<IPlugViewContentScaleSupport>{});

            if (result.isOk())
                return result.extract (obj);

            return Vst::EditorView::queryInterface (targetIID, obj);
        }

        REFCOUNT_METHODS (Vst::EditorView)
]=])
    set(editor_query_with_finder [=[
            const auto result = testForMultiple (*this, targetIID, UniqueBase<IPlugViewContentScaleSupport>{},
                                                 UniqueBase<Vst::IParameterFinder>{});

            if (result.isOk())
                return result.extract (obj);

            return Vst::EditorView::queryInterface (targetIID, obj);
        }

        REFCOUNT_METHODS (Vst::EditorView)

        // Patched by the KOLVO build: the parameter under a point of the view, as the
        // editor's getControlParameterIndex names it.
        tresult PLUGIN_API findParameter (int32 xPos, int32 yPos, Vst::ParamID& resultTag) override
        {
            if (component == nullptr || component->pluginEditor == nullptr)
                return kResultFalse;

            auto* editor = component->pluginEditor.get();
            const auto local = editor->getLocalPoint (component.get(), Point<int> ((int) xPos, (int) yPos));

            if (! editor->getLocalBounds().contains (local))
                return kResultFalse;

            auto* target = editor->getComponentAt (local);
            const int index = target != nullptr ? editor->getControlParameterIndex (*target) : -1;

            if (index < 0 || owner == nullptr || owner->audioProcessor == nullptr)
                return kResultFalse;

            resultTag = owner->audioProcessor->getVSTParamIDForIndex (index);
            return kResultOk;
        }
]=])
    foreach(pair "editor_bases;editor_bases_with_finder" "editor_query;editor_query_with_finder")
        list(GET pair 0 from)
        list(GET pair 1 to)
        string(FIND "${text}" "${${from}}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "The VST3 wrapper's editor view is not the one the KOLVO patch expects: ${original_wrapper}")
        endif()
        string(REPLACE "${${from}}" "${${to}}" text "${text}")
    endforeach()

    # The copy lives elsewhere: its includes of the module's own utility headers become absolute.
    string(REPLACE "#include \"../utility/" "#include \"${client}/utility/" text "${text}")
    # Rewritten only when the text changes, so a re-configure does not rebuild the wrapper.
    file(WRITE "${patched}.new" "${text}")
    file(COPY_FILE "${patched}.new" "${patched}" ONLY_IF_DIFFERENT)
    file(REMOVE "${patched}.new")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original_wrapper}")

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${original_entry}" entry_index)
    if(entry_index EQUAL -1)
        message(FATAL_ERROR "juce_audio_plugin_client_VST3 does not compile ${original_entry}")
    endif()
    list(REMOVE_AT sources ${entry_index})
    list(APPEND sources "${patched}")
    set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()
