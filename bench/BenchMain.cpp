// kolvo_bench: prints the cost of each measured path. Each measured path registers itself
// through BenchRegistry and runs in the order of registration; `kolvo_bench <filter>` runs
// only the paths whose name contains the filter.
#include "BenchRegistry.h"

#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : "";
    for (auto& entry : bench::registry())
        if (std::strstr (entry.name, filter) != nullptr)
        {
            std::printf ("== %s\n", entry.name);
            entry.run();
        }
    return 0;
}
