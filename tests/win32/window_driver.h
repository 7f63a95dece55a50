// Drives the Windows window from another process, as a user's tools reach it: its window is found
// by its class and its process, its controls by their numbers, texts are set and read with
// WM_SETTEXT and WM_GETTEXT, buttons and menu items pressed with the commands they send. Every
// wait is bounded; a wait that runs out fails the running test.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace piko::test {

using namespace std::chrono_literals;

// How long a wait for the window, a box or the program's end lasts before it fails.
inline constexpr std::chrono::milliseconds kPatience = 30s;

// UTF-8 and UTF-16, as the program converts them.
std::wstring W(const std::string& utf8);
std::string U(const std::wstring& wide);

// The text of a window or a control, in UTF-8 (cross-process, through WM_GETTEXT).
std::string TextOf(HWND window);
void SetText(HWND control, const std::string& utf8);

// True once `done` holds, polled until `patience` has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

// A box of the window: a message box or one of the program's dialogs.
struct Box {
    HWND handle = nullptr;
    std::string title;
    // The texts of its labels, one after the other with "\n" between them.
    std::string text;
};

// The window program, started with no arguments in `folder` (its current folder).
class WindowProgram {
  public:
    WindowProgram(const std::wstring& program, const std::wstring& folder);
    // Closes the window and waits for the program to end; ends it when it does not.
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    HWND Main() const { return main_; }
    HWND Control(int id) const { return GetDlgItem(main_, id); }
    DWORD Process() const { return process_.dwProcessId; }

    // Presses a button or chooses a menu item; returns at once, as a box may open.
    void Press(int id) const;
    void Choose(int menuItem) const;
    // Chooses a format's menu item and waits until the window has taken it (its source box
    // emptied), so that what is typed next is not emptied by it.
    void SelectFormat(int menuItem) const;
    // The one visible box the program shows besides its main window, once it is there.
    Box WaitForBox(const std::string& title) const;
    // The one visible dialog of the program that holds a control of the class `kind` (a
    // picker's file list or folder tree), once it is there; null when none came.
    HWND WaitForDialogHolding(const wchar_t* kind) const;
    // The text of the item selected in a tree view of the program (the folder browser's), read
    // through memory of the program's own, as the tree view answers only in its process.
    std::string SelectedTreeItem(HWND tree) const;
    // Closes a box with the answer (IDOK, IDYES, IDNO, IDCANCEL) and waits for it to go.
    void Answer(const Box& box, int answer) const;
    // Waits until no box is open and the main window takes input again.
    void WaitUntilIdle() const;
    // Closes the main window and waits for the program's end: its exit status.
    DWORD Close();

  private:
    std::vector<HWND> Boxes() const;

    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
    bool ended_ = false;
};

}  // namespace piko::test
