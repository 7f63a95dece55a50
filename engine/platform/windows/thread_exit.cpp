#include "thread_exit.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace piko {

namespace {

using Releases = std::vector<std::pair<void (*)(void*), void*>>;

// Called by the system with the thread's list when the thread ends.
void NTAPI RunReleases(void* data) {
    auto* releases = static_cast<Releases*>(data);
    if (releases == nullptr) return;
    for (auto it = releases->rbegin(); it != releases->rend(); ++it) it->first(it->second);
    delete releases;
}

DWORD Slot() {
    static const DWORD slot = FlsAlloc(RunReleases);
    return slot;
}

}  // namespace

void ReleaseAtThreadExit(void (*release)(void*), void* value) {
    const DWORD slot = Slot();
    if (slot == FLS_OUT_OF_INDEXES) return;  // kept until the program ends
    auto* releases = static_cast<Releases*>(FlsGetValue(slot));
    if (releases == nullptr) {
        releases = new Releases;
        FlsSetValue(slot, releases);
    }
    releases->emplace_back(release, value);
}

}  // namespace piko
