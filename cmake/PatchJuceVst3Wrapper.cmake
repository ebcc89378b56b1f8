# Two faults of JUCE 7.0.5's VST3 wrapper are patched here (the second is described below).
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
