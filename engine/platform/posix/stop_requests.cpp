#include "stop_requests.h"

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

void CatchStopRequests() {
    if (caught.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

int StopRequestReceived() { return firstSignal; }

void EndByStopRequest(int request) {
    std::signal(request, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, request);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    std::raise(request);
    std::_Exit(128 + request);
}

void WithStopRequestsHeld(const std::function<void()>& tell) {
    // Given back on the way out, also when `tell` throws.
    struct Mask {
        sigset_t previous;
        bool held = false;
        ~Mask() {
            if (held) ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        }
    } mask;
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kStopSignals) sigaddset(&held, signal);
    mask.held = ::sigprocmask(SIG_BLOCK, &held, &mask.previous) == 0;
    tell();
}

// A signal never ends the program on its own while it is caught: nothing to wait for.
UnfinishedWork::UnfinishedWork() = default;
UnfinishedWork::~UnfinishedWork() = default;

}  // namespace piko
