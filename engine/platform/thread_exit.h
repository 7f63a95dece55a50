// What a thread keeps for itself (a converter, a spare buffer) and gives back when it ends. A
// thread_local object with a destructor cannot hold it on Windows: the MinGW runtime's emulated
// thread-local storage may be freed before such destructors run, which then read garbage. The
// system's own per-thread cleanup runs these instead.
#pragma once

namespace piko {

// Calls `release(value)` when the calling thread ends (the main thread: when the program ends),
// after what was registered later by the same thread.
void ReleaseAtThreadExit(void (*release)(void*), void* value);

}  // namespace piko
