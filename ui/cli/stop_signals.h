// The signals that ask a running program to end, shared by the command line and the window: both
// answer them by stopping an export cleanly and then ending by the same signal.
#pragma once

#include <csignal>

namespace piko {

// Every signal that would end the program and can be caught: asked to stop by any of them, the
// export removes what it has written, so that only SIGKILL can leave a temporary file behind.
inline constexpr int kStopSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};

// From the first thing the program does to its end, a stop signal is noted instead of killing
// the program, so that one sent before the export or the window has started is answered as
// clearly as one sent later. No SA_RESTART: a blocking read or write returns, and the export
// sees the request soon. Calling it again changes nothing.
void CatchStopSignals();

// The first stop signal noted since the program started; 0 while there has been none.
int StopSignalReceived();

// Ends the program by `signal`, so that its caller sees it (status 128 + signal).
[[noreturn]] void EndBySignal(int signal);

}  // namespace piko
