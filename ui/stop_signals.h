// The signals that ask a running program to end, shared by the command line and the window: both
// answer them by stopping an export cleanly and then ending by the same signal.
#pragma once

#include <csignal>

namespace piko {

// Every signal that would end the program and can be caught: asked to stop by any of them, the
// export removes what it has written, so that only SIGKILL can leave a temporary file behind.
inline constexpr int kStopSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};

// Ends the program by `signal`, so that its caller sees it (status 128 + signal).
[[noreturn]] void EndBySignal(int signal);

}  // namespace piko
