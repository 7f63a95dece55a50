// A stop signal sent to the program while its window is up (SIGTERM at logout, Ctrl+C in the
// terminal it was started from) is handed to the window's event loop instead of killing the
// program: the window then closes as its close box does, stopping a running export cleanly.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace piko {

class WindowSignals : public QObject {
  public:
    // `onSignal` runs on the thread of the event loop, once per signal received.
    explicit WindowSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~WindowSignals() override;
    WindowSignals(const WindowSignals&) = delete;
    WindowSignals& operator=(const WindowSignals&) = delete;

    // The first stop signal received; 0 while there has been none.
    int received() const { return received_; }

  private:
    void Drain();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

}  // namespace piko
