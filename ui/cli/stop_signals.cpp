/*
 * Notes the first stop signal in a flag for the program to poll, and later ends the program by a
 * given signal.
 */
#include "stop_signals.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>

namespace piko {

namespace {

volatile std::sig_atomic_t firstSignal = 0;
std::atomic<bool> caught{false};

extern "C" void NoteStop(int signal) {
    if (firstSignal == 0) firstSignal = signal;
}

}  // namespace

void CatchStopSignals() {
    if (caught.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

int StopSignalReceived() { return firstSignal; }

void EndBySignal(int signal) {
    // With NoteStop still installed, raise would only note the signal and return.
    std::signal(signal, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    std::raise(signal);
    // Reached only if raise returns; SIGINT then gives 130.
    std::_Exit(128 + signal);
}

}  // namespace piko
