// Handing the pages the allocator keeps in its arenas back to the system.
#pragma once

namespace ombrel {

// Trims glibc's heap (malloc_trim). Calls from several threads take turns: glibc's first trim
// of a process is not safe against a second one running beside it. Under AddressSanitizer,
// whose heap is its own, it trims nothing. It can take a while: call it off the main thread.
void giveBackMemory();

// The same turns around `trim` in place of the heap's trim.
void giveBackMemory(void (*trim)());

}  // namespace ombrel
