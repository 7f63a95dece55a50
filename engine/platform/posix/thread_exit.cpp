/*
 * Keeps a list of release calls for each thread; its destructor runs them as the thread ends,
 * newest first.
 */
#include "thread_exit.h"

#include <utility>
#include <vector>

namespace piko {

namespace {

struct Releases {
    std::vector<std::pair<void (*)(void*), void*>> list;
    ~Releases() {
        for (auto it = list.rbegin(); it != list.rend(); ++it) it->first(it->second);
    }
};

thread_local Releases releases;

}  // namespace

void ReleaseAtThreadExit(void (*release)(void*), void* value) {
    releases.list.emplace_back(release, value);
}

}  // namespace piko
