// The one step of the output file that no stop may split: while a SignalHold lives, the signals
// that would stop the program wait, and are answered once the last hold of the thread has ended.
#pragma once

namespace piko {

class SignalHold {
  public:
    // POSIX: every signal of the calling thread is blocked, so that one that comes stays pending.
    // Windows interrupts no thread for a stop: a console event is noted on a thread of its own,
    // and seen at the next question whether to stop; the program's end waits for the export.
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

}  // namespace piko
