// The process's allocator policy, set once at start by the app (and by the
// programs that stand for it, such as the benchmarks).
#pragma once

namespace qvt {

// Blocks of 128 KiB and more always get mappings of their own, returned to
// the system when freed. glibc otherwise raises that limit to the largest
// block freed so far: once a stream's decoder state (several blocks of
// hundreds of KiB) was freed, later streams' blocks land in the heap, whose
// freed middle is never returned, and a dozen cameras that come and go
// leave megabytes resident that nothing uses.
void SetProcessMemoryPolicy();

}  // namespace qvt
