# kolvo_add_juce_library(<name> <juce modules...>)
#
# Compiles the given JUCE modules once into a static library whose include paths and
# definitions pass on to whatever links it. Tests, tools and the benchmark each link one
# of these, so no binary carries two copies of JUCE.
function(kolvo_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${ARGN}
        PUBLIC juce::juce_recommended_config_flags)
    target_compile_definitions(${name}
        PUBLIC ${KOLVO_JUCE_DEFINITIONS} JUCE_STANDALONE_APPLICATION=1
        INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    # JUCE's headers (and the VST3 SDK's under them) are third-party: SYSTEM, so our warnings
    # are about our code.
    target_include_directories(${name} SYSTEM
        INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)

    # Debian's juce_graphics decodes images with the system libpng/libjpeg; juce_add_plugin
    # links them itself, a plain library has to ask.
    if("juce::juce_graphics" IN_LIST ARGN AND TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${name} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endfunction()
