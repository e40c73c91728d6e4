// How the process's allocator hands memory back, set once at the start of
// each program.
#pragma once

namespace heslovna::batch {

// Large buffers (a document's decoded object streams, a copy read back)
// are taken from the system and given back when freed, rather than kept
// in the heap, where the next file's small objects would pin them: a
// document's peak stays what it uses, not what it once used.
void ReturnLargeBuffersToTheSystem();

} // namespace heslovna::batch
