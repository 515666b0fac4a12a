// How the C heap behaves for our large, short-lived blocks (network frames,
// archive pieces, images): they are reused from the heap instead of being
// mapped afresh and given back to the system each time.
#pragma once

namespace host
{
    // Sets the heap's limits once per process; later calls do nothing.
    // Blocks up to 32 MB come from the heap and up to 64 MB of free heap is
    // kept, so a steady stream of megabyte blocks stops faulting pages in.
    void tune_heap();
}
