// libFuzzer target: arbitrary bytes handed to the processor as a saved state. Whatever the
// bytes, loading must not crash or read out of bounds (build with ASan), every parameter
// must stay finite, and the state the instance then saves must load back to the same bytes.
#include "core/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    juce::MemoryBlock baseline;

    Instance() { processor.getStateInformation (baseline); }
};

Instance& instance()
{
    static Instance* shared = new Instance(); // lives until exit, like a host's instance
    return *shared;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

// libFuzzer's entry points, called by its driver.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The instance looks for its Default preset under HOME: never the real user's.
    char templ[] = "/tmp/kolvo-fuzz-home-XXXXXX";

    if (const char* dir = mkdtemp (templ))
    {
        setenv ("HOME", dir, 1);
        setenv ("XDG_CONFIG_HOME", (std::string (dir) + "/.config").c_str(), 1);
        unsetenv ("XDG_DOCUMENTS_DIR");
    }

    instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = instance().processor;
    p.setStateInformation (data, (int) size);

    for (auto* parameter : p.getParameters())
        check (std::isfinite (parameter->getValue()));

    for (int slot = 0; slot < p.paramValues.size(); ++slot)
        check (std::isfinite (p.paramValues.get (slot))); // what the engine was given

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    check (first == second);

    const auto& baseline = instance().baseline;
    p.setStateInformation (baseline.getData(), (int) baseline.getSize());
    return 0;
}
