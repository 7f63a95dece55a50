#include "signal_hold.h"

#include <pthread.h>
#include <signal.h>

namespace piko {

namespace {

// The thread's mask before its outermost hold.
thread_local int holds = 0;
thread_local sigset_t previous;

}  // namespace

SignalHold::SignalHold() {
    if (holds++ > 0) return;
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
}

SignalHold::~SignalHold() {
    if (--holds > 0) return;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace piko
