#include "signal_hold.h"

#include <shared_mutex>

namespace piko {

namespace {

// Shared by every thread's holds; a stop handler takes it whole, so it waits for all of them.
std::shared_mutex& Holds() {
    static std::shared_mutex holds;
    return holds;
}

thread_local int holds = 0;

}  // namespace

SignalHold::SignalHold() {
    if (holds++ == 0) Holds().lock_shared();
}

SignalHold::~SignalHold() {
    if (--holds == 0) Holds().unlock_shared();
}

void WaitForSignalHolds() {
    // Not held on return: a handler that stops the program must not keep a later commit out.
    const std::unique_lock wait(Holds());
}

}  // namespace piko
