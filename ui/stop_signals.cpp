/*
 * Gives the signal back its default action and unblocks it before raising it, since a blocked
 * signal would only stay pending. _Exit covers a raise that returns.
 */
#include "stop_signals.h"

#include <signal.h>

#include <cstdlib>

namespace piko {

void EndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace piko
