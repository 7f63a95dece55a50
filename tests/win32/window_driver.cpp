/*
 * Starts a GUI program as a child process and works it from outside through window messages,
 * polling for the effects. The constructor finds the main window, and the later calls look
 * controls up under that handle. Dialogs are found afresh on each poll by enumerating the
 * desktop's top-level windows and keeping those of the child process. Commands are posted, so the
 * caller goes on while the program handles them, whereas texts are sent and are in place when the
 * call returns. `ended_` tells the destructor whether a process and its handles are still left to
 * deal with.
 */
#include "window_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

#include "win32_ids.h"
#include "windows_support.h"

namespace piko::test {

namespace {

// Carries the wanted process into an enumeration callback and the matches out of it, since a
// callback gets a single LPARAM.
struct Search {
    DWORD process;
    std::vector<HWND> found;
};

bool IsClass(HWND window, const wchar_t* name) {
    wchar_t kind[64] = L"";
    GetClassNameW(window, kind, 64);
    return lstrcmpW(kind, name) == 0;
}

// Class #32770 is the system's dialog class, which message boxes share, so one test finds both.
BOOL CALLBACK CollectBoxes(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search.process && IsWindowVisible(window) && IsClass(window, L"#32770")) {
        search.found.push_back(window);
    }
    // TRUE keeps the enumeration going, so several open boxes are all collected.
    return TRUE;
}

BOOL CALLBACK FindMain(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search.process && IsClass(window, PIKO_MAIN_WINDOW_CLASS) &&
        IsWindowVisible(window)) {
        search.found.push_back(window);
    }
    return TRUE;
}

// Joins the non-empty static texts in enumeration order: "a", "" and "b" give "a\nb", with no
// blank line for the empty one.
BOOL CALLBACK CollectLabels(HWND control, LPARAM data) {
    auto& texts = *reinterpret_cast<std::string*>(data);
    if (!IsClass(control, L"Static")) return TRUE;
    const std::string text = TextOf(control);
    if (text.empty()) return TRUE;
    if (!texts.empty()) texts += "\n";
    texts += text;
    return TRUE;
}

}  // namespace

// Text that cannot be converted becomes an empty string, not an error.
std::wstring W(const std::string& utf8) { return win::WideFromUtf8(utf8).value_or(L""); }
std::string U(const std::wstring& wide) { return win::Utf8FromWide(wide); }

// WM_GETTEXT is used because GetWindowTextW does not read a control's text in another process. The
// length leaves out the terminator but the buffer size must count it: for "abc" the length is 3,
// the buffer 4, and the 3 units copied set the final size.
std::string TextOf(HWND window) {
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return U(text);
}

void SetText(HWND control, const std::string& utf8) {
    const std::wstring text = W(utf8);
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The condition is tested before the clock, so it runs at least once, even with no patience left.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

WindowProgram::WindowProgram(const std::wstring& program, const std::wstring& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The quotes keep a path with spaces one argument. CreateProcessW may write to this buffer, so
    // it has to be a mutable string.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process_)) {
        ADD_FAILURE() << "cannot start " << U(program) << ": error " << GetLastError();
        // No handles were opened, so the destructor must return without waiting or closing.
        ended_ = true;
        return;
    }
    // An idle program need not have shown its window yet, hence the polling that follows.
    WaitForInputIdle(process_.hProcess, 10000);
    Search search{process_.dwProcessId, {}};
    const bool shown = WaitFor([&] {
        search.found.clear();
        EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
        return !search.found.empty();
    });
    if (!shown) {
        ADD_FAILURE() << "the main window did not appear";
        return;
    }
    main_ = search.found.front();
}

WindowProgram::~WindowProgram() {
    if (ended_) return;
    if (main_ != nullptr) {
        // Open boxes are cancelled before the main window is asked to close, as a modal box would
        // otherwise still be waiting for its answer.
        for (HWND box : Boxes()) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(main_, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 1);
        // TerminateProcess only starts the ending; the second wait lets the process go before its
        // folder is removed.
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

void WindowProgram::Press(int id) const {
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(id)));
}

void WindowProgram::Choose(int menuItem) const {
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(menuItem, 0), 0);
}

void WindowProgram::SelectFormat(int menuItem) const {
    // The box may already be empty, which would prove nothing, so a mark is put in first and its
    // disappearance shows that the command was handled.
    SetText(Control(IDC_TXT_SRC_FILE), "?");
    Choose(menuItem);
    EXPECT_TRUE(WaitFor([&] { return TextOf(Control(IDC_TXT_SRC_FILE)).empty(); }))
        << "the format was not taken";
}

std::vector<HWND> WindowProgram::Boxes() const {
    Search search{process_.dwProcessId, {}};
    EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Box WindowProgram::WaitForBox(const std::string& title) const {
    Box box;
    const bool shown = WaitFor([&] {
        for (HWND found : Boxes()) {
            // The progress dialog is left out: it is no box the user answers.
            if (GetDlgItem(found, IDC_PROGRESS_BAR) != nullptr) continue;
            if (TextOf(found) != title) continue;
            box.handle = found;
            return true;
        }
        return false;
    });
    if (!shown) {
        // The failure lists each open box with its labels, so an unexpected error box shows up in
        // the test's output.
        std::string open;
        for (HWND found : Boxes()) {
            std::string text;
            EnumChildWindows(found, CollectLabels, reinterpret_cast<LPARAM>(&text));
            open += " \"" + TextOf(found) + "\" (" + text + ")";
        }
        ADD_FAILURE() << "no box titled \"" << title << "\" appeared; open:" << open;
        return box;
    }
    box.title = title;
    EnumChildWindows(box.handle, CollectLabels, reinterpret_cast<LPARAM>(&box.text));
    return box;
}

// Nested children are searched too, as EnumChildWindows descends into them. Running out of time
// adds no failure here, so the caller has to check for null.
HWND WindowProgram::WaitForDialogHolding(const wchar_t* kind) const {
    // The callback below captures nothing, as a plain function pointer is needed, so the class
    // name and the result travel through this struct.
    struct Holding {
        const wchar_t* kind;
        bool found = false;
    };
    HWND dialog = nullptr;
    WaitFor([&] {
        for (HWND found : Boxes()) {
            Holding holding{kind};
            EnumChildWindows(
                found,
                [](HWND child, LPARAM data) {
                    auto& h = *reinterpret_cast<Holding*>(data);
                    if (IsClass(child, h.kind)) h.found = true;
                    return h.found ? FALSE : TRUE;
                },
                reinterpret_cast<LPARAM>(&holding));
            if (holding.found) {
                dialog = found;
                return true;
            }
        }
        return false;
    });
    return dialog;
}

std::string WindowProgram::SelectedTreeItem(HWND tree) const {
    const auto item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (item == 0) return {};
    constexpr int kRoom = 512;
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                                 process_.dwProcessId);
    if (process == nullptr) return {};
    // TVM_GETITEMW is not marshalled between processes, so its pointers must be valid in the tree
    // view's process. One block there holds the TVITEMW followed by room for 512 UTF-16 units,
    // 1024 bytes.
    auto* remote = static_cast<BYTE*>(
        VirtualAllocEx(process, nullptr, sizeof(TVITEMW) + kRoom * 2, MEM_COMMIT, PAGE_READWRITE));
    std::string text;
    if (remote != nullptr) {
        TVITEMW asked{};
        asked.mask = TVIF_TEXT;
        asked.hItem = reinterpret_cast<HTREEITEM>(item);
        // An address in the other process: it is only passed on, never dereferenced here.
        asked.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));
        asked.cchTextMax = kRoom;
        wchar_t read[kRoom] = L"";
        if (WriteProcessMemory(process, remote, &asked, sizeof asked, nullptr) &&
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(process, remote + sizeof(TVITEMW), read, sizeof read, nullptr)) {
            read[kRoom - 1] = L'\0';
            text = U(read);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

// A box that was never found has a null handle and is skipped, since WaitForBox has already
// reported it. A hidden box counts as closed, just like a destroyed one.
void WindowProgram::Answer(const Box& box, int answer) const {
    if (box.handle == nullptr) return;
    PostMessageW(box.handle, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box.handle) || !IsWindowVisible(box.handle); }))
        << "the box \"" << box.title << "\" did not close";
}

void WindowProgram::WaitUntilIdle() const {
    EXPECT_TRUE(WaitFor([&] {
        // Boxes() includes the progress dialog, so a running export also counts as busy.
        return Boxes().empty() && IsWindowEnabled(Control(IDC_CMD_EXECUTE)) &&
               IsWindowEnabled(main_);
    })) << "the window did not come back";
}

DWORD WindowProgram::Close() {
    PostMessageW(main_, WM_CLOSE, 0, 0);
    // Returned unchanged when the program does not end in time; `ended_` then stays false and the
    // destructor still ends the process and closes the handles.
    DWORD status = STILL_ACTIVE;
    if (WaitForSingleObject(process_.hProcess, 10000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process_.hProcess, &status);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        ended_ = true;
    }
    return status;
}

}  // namespace piko::test
