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

    // Has to happen before the processor is built, so that it finds an empty home and the seeds
    // don't depend on the user's files.
    if (const char* dir = mkdtemp (templ))
    {
        setenv ("HOME", dir, 1);
        unsetenv ("XDG_DOCUMENTS_DIR");
    }

    // Declared before the processor so that it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    PluginProcessor processor;
    int index = 0;

    // Each call saves the current state under the next number, so a full run gives state-0.bin to
    // state-4.bin.
    const auto write = [&]
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        folder.getChildFile ("state-" + juce::String (index++) + ".bin").replaceWithData (state.getData(), state.getSize());
    };

    write();

    // A fixed seed, so each run draws the same values.
    juce::Random random (1234);
    auto& parameters = processor.getParameters();

    const char* const connections[][2] = { { "LFO1", "VCO1 Tune" }, { "EG3", "VCF1 Freq" }, { "VELO", "VCA OUT" }, { "KB", "EG2 AM" } };

    for (int round = 0; round < 4; ++round)
    {
        // The stride grows with the round: all parameters first, then every second, third and
        // fourth. Those skipped keep their earlier values, so the states build on each other.
        for (int i = 0; i < parameters.size(); i += 1 + round)
            parameters[i]->setValueNotifyingHost (random.nextFloat());

        // The last argument alternates, true in rounds 0 and 2.
        processor.setModConnection (connections[round][0], connections[round][1], round % 2 == 0);
        processor.setLastModSource (connections[round][0]);
        processor.setStateProperty (round + 1, "bd_klv_vcosw_opt", "EXTRA");
        processor.setStateProperty ("Bass/Round " + juce::String (round), "bd_klv_presetname", "EXTRA");
        write();
    }

    return 0;
}
