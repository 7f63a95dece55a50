#include "stop_requests.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace piko {

namespace {

// Windows ends the process when the handler of a close, logoff or shutdown returns, and some
// seconds after the event when it has not (five for the close): the wait stays inside that. What
// is left when the work has ended is the program's own end, which the system's then takes over.
constexpr auto kEndGrace = std::chrono::milliseconds(4000);

std::atomic<int> firstRequest{0};
std::atomic<bool> caught{false};

std::mutex workMutex;
std::condition_variable workEnded;
int workUnderWay = 0;

// The signal a console event stands for; 0 for one that is no stop request.
int RequestOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return SIGINT;
        case CTRL_BREAK_EVENT:
            return SIGBREAK;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return SIGTERM;
        default:
            return 0;
    }
}

bool EndsTheProcess(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Runs on a thread that the system starts for the event, beside the program's own.
BOOL WINAPI NoteStop(DWORD event) {
    const int request = RequestOf(event);
    if (request == 0) return FALSE;
    int none = 0;
    firstRequest.compare_exchange_strong(none, request);
    if (EndsTheProcess(event)) {
        std::unique_lock lock(workMutex);
        workEnded.wait_for(lock, kEndGrace, [] { return workUnderWay == 0; });
    }
    return TRUE;
}

// A program that has windows (this one has, for its window mode) is told of the user's logoff and
// the system's shutdown by window messages, not by the console's events: a hidden window of its
// own, on a thread of its own, takes them as those events. The system ends the program once the
// message is answered.
LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENDSESSION && wParam != FALSE) {
        NoteStop((lParam & ENDSESSION_LOGOFF) != 0 ? CTRL_LOGOFF_EVENT : CTRL_SHUTDOWN_EVENT);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void WatchTheSession() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW kind{};
    kind.lpfnWndProc = OnSessionMessage;
    kind.hInstance = instance;
    kind.lpszClassName = L"piko2fennick session";
    if (::RegisterClassW(&kind) == 0) return;
    // Without a desktop (a service's session) there is no window, and no session to end either.
    if (::CreateWindowExW(0, kind.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                          instance, nullptr) == nullptr) {
        return;
    }
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
}

}  // namespace

namespace stop_seam {
bool Deliver(unsigned long event) { return NoteStop(event) != FALSE; }
}  // namespace stop_seam

void CatchStopRequests() {
    if (caught.exchange(true)) return;
    ::SetConsoleCtrlHandler(NoteStop, TRUE);
    std::thread(WatchTheSession).detach();
}

int StopRequestReceived() { return firstRequest.load(); }

void EndByStopRequest(int request) {
    std::fflush(nullptr);
    std::_Exit(128 + request);
}

void WithStopRequestsHeld(const std::function<void()>& tell) {
    const UnfinishedWork told;
    tell();
}

UnfinishedWork::UnfinishedWork() {
    const std::lock_guard lock(workMutex);
    ++workUnderWay;
}

UnfinishedWork::~UnfinishedWork() {
    {
        const std::lock_guard lock(workMutex);
        --workUnderWay;
    }
    workEnded.notify_all();
}

}  // namespace piko
