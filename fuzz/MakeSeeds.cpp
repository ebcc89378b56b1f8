// Writes the fuzzer's seed corpus: real states of the processor (fresh, with changed
// parameters, extra values and modulation connections) into the folder given as argument.
#include "core/PluginProcessor.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    char templ[] = "/tmp/kolvo-seeds-home-XXXXXX";

    if (const char* dir = mkdtemp (templ))
    {
        setenv ("HOME", dir, 1);
        unsetenv ("XDG_DOCUMENTS_DIR");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    PluginProcessor processor;
    int index = 0;

    const auto write = [&]
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        folder.getChildFile ("state-" + juce::String (index++) + ".bin").replaceWithData (state.getData(), state.getSize());
    };

    write();

    juce::Random random (1234);
    auto& parameters = processor.getParameters();

    for (int round = 0; round < 4; ++round)
    {
        for (int i = 0; i < parameters.size(); i += 1 + round)
            parameters[i]->setValueNotifyingHost (random.nextFloat());

        write();
    }

    return 0;
}
