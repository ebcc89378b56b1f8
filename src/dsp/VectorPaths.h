#pragma once

// Whether the hand-written vector paths are built at all. A build with KOLVO_PLAIN_CPP (the
// CMake option of that name) leaves every one of them out, so the plain C++ that each must
// match sample for sample runs alone and its output can be checked against theirs.
#if defined(KOLVO_PLAIN_CPP)
    #define KOLVO_VECTOR_PATHS 0
#else
    #define KOLVO_VECTOR_PATHS 1
#endif
