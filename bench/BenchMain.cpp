// kolvo_bench: prints the cost of each measured path. Each measured path registers itself
// through BenchRegistry and runs in the order of registration; `kolvo_bench <filter>` runs
// only the paths whose name contains the filter. KOLVO_VECTOR_WIDTH (plain, two, four or
// eight) runs every vector path at that width instead of the widest the processor has.
#include "BenchRegistry.h"
#include "dsp/VectorWidth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : "";
    if (const char* wanted = std::getenv ("KOLVO_VECTOR_WIDTH"))
    {
        using vectorwidth::Width;
        bool known = false;
        for (Width width : { Width::plain, Width::two, Width::four, Width::eight })
            if (std::strncmp (wanted, vectorwidth::nameOf (width), std::strlen (wanted)) == 0 && *wanted != 0)
            {
                known = true;
                if (! vectorwidth::force (width))
                {
                    std::fprintf (stderr, "this processor lacks %s\n", vectorwidth::nameOf (width));
                    return 1;
                }
                std::printf ("vector width: %s\n", vectorwidth::nameOf (width));
                break;
            }
        if (! known)
        {
            std::fprintf (stderr, "KOLVO_VECTOR_WIDTH: plain, two, four or eight\n");
            return 1;
        }
    }
    for (auto& entry : bench::registry())
        if (std::strstr (entry.name, filter) != nullptr)
        {
            std::printf ("== %s\n", entry.name);
            entry.run();
        }
    return 0;
}
