/*
 * Times one build and release of the shared lookup tables as a single figure.
 */
#include "BenchRegistry.h"
#include "engine/SharedLookupTables.h"

#include <cstdio>

KOLVO_BENCH (benchSharedTables, "shared lookup tables: build and free")
{
    const double s = bench::secondsFor ([] { SharedLookupTables tables; });
    std::printf ("build + free of the seven tables: %.3f ms\n", s * 1000.0);
}
