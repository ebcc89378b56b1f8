// kolvo_render: renders a MIDI file through a VST3 instrument into a WAV file.
//
//   kolvo_render --plugin <bundle.vst3> --midi <file.mid> --rate <Hz> --block <samples>
//                --out <file.wav> [--state <file>] [--tail <seconds>] [--double]
//
// --state loads the plug-in's own state bytes (getStateInformation's) before the render.
// The whole MIDI file is merged into one timeline; the render covers its last event plus
// the tail (2 s by default). The play head reports the file's first tempo, playing.
#include "RenderSession.h"

#include <iostream>

namespace
{
    void printUsage()
    {
        std::cerr << "usage: kolvo_render --plugin <bundle.vst3> --midi <file.mid> --rate <Hz> "
                     "--block <samples> --out <file.wav> [--state <file>] [--tail <seconds>] [--double]\n";
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    render::Options options;
    juce::String problem;

    if (! render::parseArguments (args, options, problem))
    {
        std::cerr << "kolvo_render: " << problem << "\n";
        printUsage();
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = render::run (options);

    if (result.failed())
    {
        std::cerr << "kolvo_render: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
