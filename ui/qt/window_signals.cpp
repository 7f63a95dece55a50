#include "window_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <iterator>

#include "stop_requests.h"

namespace piko {

namespace {

// The handler may do nothing but write: the signal's number goes through a socket pair to the
// event loop, which does the rest.
int signalSockets[2] = {-1, -1};
struct sigaction previousActions[std::size(kStopSignals)];

extern "C" void PassSignalOn(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &number, 1);
    errno = saved;
}

}  // namespace

WindowSignals::WindowSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        return;  // the default actions stay: the program can still be ended, only less cleanly
    }
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = PassSignalOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        ::sigaction(kStopSignals[i], &action, &previousActions[i]);
    }
}

WindowSignals::~WindowSignals() {
    if (notifier_ == nullptr) return;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        ::sigaction(kStopSignals[i], &previousActions[i], nullptr);
    }
    delete notifier_;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void WindowSignals::Drain() {
    unsigned char number = 0;
    while (::read(signalSockets[1], &number, 1) == 1) {
        if (received_ == 0) received_ = number;
        onSignal_(number);
    }
}

}  // namespace piko
