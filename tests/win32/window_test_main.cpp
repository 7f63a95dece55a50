// The window tests, and the mode the screenshot script runs them in:
//
//   piko_win32_window_tests.exe --show PROGRAM FOLDER [about]
//
// starts PROGRAM in FOLDER, fills its boxes as a user would (a Japanese tree information folder
// and document), prints the window's place on the screen as "left top width height" (with
// "about", the place of the About box opened over it) and keeps it open until its standard input
// ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "win32_ids.h"
#include "window_driver.h"

namespace {

int Show(const std::wstring& program, const std::wstring& folder, bool about) {
    piko::test::WindowProgram window(program, folder);
    if (window.Main() == nullptr) return 1;
    piko::test::SetText(window.Control(IDC_TXT_SRC_FILE), "C:\\Users\\hanako\\PIKO\\ブックマーク");
    piko::test::SetText(window.Control(IDC_TXT_DST_FILE), "C:\\Users\\hanako\\ブックマーク.fk");
    HWND shown = window.Main();
    piko::test::Box box;
    if (about) {
        window.Choose(IDM_HELP_ABOUT);
        box = window.WaitForBox("バージョン情報");
        if (box.handle == nullptr) return 1;
        shown = box.handle;
    }
    RECT place{};
    GetWindowRect(shown, &place);
    std::printf("%ld %ld %ld %ld\n", place.left, place.top, place.right - place.left,
                place.bottom - place.top);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    if (about) window.Answer(box, IDOK);
    return window.Close() == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if ((argc == 4 || argc == 5) && std::wstring(argv[1]) == L"--show") {
        return Show(argv[2], argv[3], argc == 5 && std::wstring(argv[4]) == L"about");
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
