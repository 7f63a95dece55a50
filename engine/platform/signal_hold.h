// The one step of the output file that no stop may split: while a SignalHold lives, the signals
// and console events that stop the program wait, and are answered once the last hold of the
// thread has ended.
#pragma once

namespace piko {

class SignalHold {
  public:
    // Holds every signal of the calling thread (POSIX: blocked, so a signal stays pending).
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

// For a stop handler that runs in a thread of its own (Windows' console control handler, which
// the system ends the program after): returns once no thread holds the stops. Holds that begin
// meanwhile are waited for too; a handler that has returned from here sets its stop, and a hold
// begun after that sees it at the commit's last question whether to stop. Returns at once on
// POSIX, whose signals wait by themselves.
void WaitForSignalHolds();

}  // namespace piko
