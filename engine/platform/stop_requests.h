// Requests from outside that the program stop, shared by the command line and the window: on
// POSIX systems the signals that would end the program, on Windows the console's control events
// (Ctrl+C, Ctrl+Break, the console window closed, the user logging off, the system shutting
// down). Both front ends answer each one by stopping an export cleanly and then ending as the
// request would have ended the program.
#pragma once

#include <csignal>
#include <functional>

namespace piko {

#ifndef _WIN32
// Every signal that would end the program and can be caught: asked to stop by any of them, the
// export removes what it has written, so that only SIGKILL can leave a temporary file behind.
inline constexpr int kStopSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};
#endif

// From the first thing the program does to its end, a stop request is noted instead of ending
// the program, so that one sent before the export or the window has started is answered as
// clearly as one sent later. On POSIX systems without SA_RESTART: a blocking read or write
// returns, and the export sees the request soon. Calling it again changes nothing.
void CatchStopRequests();

// The first stop request noted since the program started, as the number of its signal (on
// Windows: SIGINT for Ctrl+C, SIGBREAK for Ctrl+Break, SIGTERM for the console's close, logoff
// and shutdown); 0 while there has been none.
int StopRequestReceived();

// Ends the program as the request would have ended it, so that its caller sees it: by the
// signal itself on POSIX systems, with the status 128 + the signal's number on Windows.
[[noreturn]] void EndByStopRequest(int request);

// Runs `tell` with the stop requests held, so that no line it writes is cut short by one: a
// request that comes meanwhile is noted when `tell` has returned. (Windows interrupts no thread
// for a request; the end of the program waits through UnfinishedWork instead.)
void WithStopRequestsHeld(const std::function<void()>& tell);

// Work that the program's end waits for: while one lives, a stop request after which the system
// ends the process itself (on Windows the console's close, logoff and shutdown: the process ends
// as soon as its handler returns) is held until every one has ended, at most a few seconds, so
// that the export has stopped and removed what it wrote by then. Elsewhere it costs nothing.
class UnfinishedWork {
  public:
    UnfinishedWork();
    ~UnfinishedWork();
    UnfinishedWork(const UnfinishedWork&) = delete;
    UnfinishedWork& operator=(const UnfinishedWork&) = delete;
};

#ifdef _WIN32
// For tests: hands a console event (CTRL_C_EVENT, CTRL_CLOSE_EVENT, ...) to the program's handler
// as the system does, on the caller's thread; whether the handler took it.
namespace stop_seam {
bool Deliver(unsigned long event);
}  // namespace stop_seam
#endif

}  // namespace piko
