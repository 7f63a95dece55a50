// The Windows window in the tests' own process, for what only its process can see: what is
// dropped on its boxes (a drop's handle belongs to the process it is dropped in), the path taken
// from UTF-16 and filled in as a picker's would be, or a box that says why it cannot be used; and
// its menu, whose check marks hold the format.
#include <gtest/gtest.h>
#include <oleacc.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "message_box.h"
#include "win32_ids.h"
#include "win32_main_window.h"
#include "win32_text.h"

namespace piko::win32 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Shown {
    std::string text;
    std::string title;
};

// Boxes recorded and answered OK, in place of the modal ones.
class RecordedBoxes : public MessageBoxHandler {
  public:
    RecordedBoxes() : previous_(SetMessageBoxHandler(this)) {}
    ~RecordedBoxes() override { SetMessageBoxHandler(previous_); }
    MessageAnswer Show(const std::string& text, const std::string& title, MessageStyle) override {
        shown.push_back({text, title});
        return MessageAnswer::Ok;
    }
    std::vector<Shown> shown;

  private:
    MessageBoxHandler* previous_;
};

// A drop of `paths`, as the shell hands one over: its memory is the window's to free.
HDROP DropOf(const std::vector<std::wstring>& paths) {
    std::size_t units = 1;
    for (const std::wstring& path : paths) units += path.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    auto* at = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(files) + sizeof(DROPFILES));
    for (const std::wstring& path : paths) {
        std::copy(path.begin(), path.end(), at);
        at += path.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// Runs the window's messages until `done`, for a few seconds at most.
bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::wstring Example(const std::string& inside) {
    std::wstring path = Wide(std::string(PIKO_SOURCE_DIR) + "/examples/" + inside);
    if (path.starts_with(L"/")) path = L"Z:" + path;  // Wine's drive of the whole file system
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

TEST(Win32Drop, ADroppedPathIsTakenAsAPickersOrToldWhyNot) {
    wchar_t temp[MAX_PATH + 1] = L"";
    GetTempPathW(MAX_PATH + 1, temp);
    std::random_device random;
    fs::path dir;
    do {
        dir = fs::path(temp) / ("piko-drop-" + std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(random()));
    } while (!fs::create_directories(dir));
    struct Case {
        int box;
        std::vector<std::wstring> dropped;
        std::wstring filled;  // what the box then shows; empty: it keeps its text
        std::string told;     // the warning's text; empty: none
    };
    const std::wstring folder = Example("new/PIKO/ニュース");
    const std::wstring missing = (dir / L"ない").wstring();
    const std::vector<Case> cases = {
        {IDC_TXT_SRC_FILE, {folder}, folder, ""},
        // The first of several.
        {IDC_TXT_DST_FILE, {(dir / L"文書").wstring(), folder}, (dir / L"文書.fk").wstring(), ""},
        {IDC_TXT_DST_FILE, {folder}, L"", "フォルダはFennickファイルとして使えません。"},
        {IDC_TXT_SRC_FILE,
         {missing},
         L"",
         "ドロップされたファイルまたはフォルダが見つかりません: " + Utf8(missing)},
    };
    RecordedBoxes boxes;
    MainWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    window.Form_Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.dropped.front()));
        HWND box = GetDlgItem(window.Handle(), c.box);
        SetWindowTextW(box, L"before");
        boxes.shown.clear();
        SendMessageW(box, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(c.dropped)), 0);
        const std::wstring expected = c.filled.empty() ? L"before" : c.filled;
        EXPECT_TRUE(PumpUntil(
            [&] { return c.told.empty() ? TextOf(box) == expected : !boxes.shown.empty(); }));
        EXPECT_EQ(Utf8(TextOf(box)), Utf8(expected));
        if (c.told.empty()) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.told);
            EXPECT_EQ(boxes.shown[0].title, "警告");
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

std::vector<std::string> CaptionsOf(HMENU menu) {
    std::vector<std::string> captions;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t caption[64] = L"";
        GetMenuStringW(menu, static_cast<UINT>(i), caption, 64, MF_BYPOSITION);
        captions.push_back(Utf8(caption));
    }
    return captions;
}

bool Checked(HMENU menu, int item) {
    return (GetMenuState(menu, static_cast<UINT>(item), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST(Win32Menu, TheFileMenusCheckMarksHoldTheFormatWithTheListAndTheLabel) {
    RecordedBoxes boxes;
    MainWindow window;
    ASSERT_NE(window.Handle(), nullptr);
    window.Form_Load();
    HMENU bar = GetMenu(window.Handle());
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(CaptionsOf(bar), (std::vector<std::string>{"ファイル(&F)", "ヘルプ(&H)"}));
    EXPECT_EQ(CaptionsOf(file),
              (std::vector<std::string>{"PIKOベータ版のデータをエクスポート (&B)",
                                        "旧PIKOのデータをエクスポート(&O)", "", "終了(&X)"}));
    EXPECT_EQ(CaptionsOf(GetSubMenu(bar, 1)), (std::vector<std::string>{"バージョン情報(&A)"}));
    HWND list = GetDlgItem(window.Handle(), IDC_CBO_SELECTED_PROGRAM);
    HWND label = GetDlgItem(window.Handle(), IDC_LBL_SRC_FILE);
    struct State {
        int item;  // chosen in the menu, or -1 for the list's second item
        bool newFormat;
    };
    for (const State& state : {State{IDM_FILE_OLD_PIKO, false}, State{IDM_FILE_NEW_PIKO, true},
                               State{-1, false}, State{IDM_FILE_NEW_PIKO, true}}) {
        if (state.item < 0) {
            SendMessageW(list, CB_SETCURSEL, 1, 0);
            window.cboSelectedProgram_Click();
        } else {
            SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(state.item, 0), 0);
        }
        EXPECT_EQ(Checked(file, IDM_FILE_NEW_PIKO), state.newFormat);
        EXPECT_EQ(Checked(file, IDM_FILE_OLD_PIKO), !state.newFormat);
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), state.newFormat ? 0 : 1);
        EXPECT_EQ(Utf8(TextOf(label)),
                  state.newFormat ? "PIKOツリー情報フォルダ(&C):" : "PIKOツリー情報ファイル(&C):");
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// What a screen reader is told each box is called: its own label's caption, which the tab order
// does not put before it, without the access key.
TEST(Win32Accessibility, EachBoxIsNamedByItsOwnLabel) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    {
        RecordedBoxes boxes;
        MainWindow window;
        ASSERT_NE(window.Handle(), nullptr);
        window.Form_Load();
        auto name = [&](int id) {
            IAccessible* accessible = nullptr;
            if (FAILED(AccessibleObjectFromWindow(GetDlgItem(window.Handle(), id),
                                                  static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                  reinterpret_cast<void**>(&accessible)))) {
                return std::string("(none)");
            }
            VARIANT self{};
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            BSTR text = nullptr;
            std::string named = "(unnamed)";
            if (accessible->get_accName(self, &text) == S_OK && text != nullptr) {
                named = Utf8(text);
                SysFreeString(text);
            }
            accessible->Release();
            return named;
        };
        EXPECT_EQ(name(IDC_TXT_SRC_FILE), "PIKOツリー情報フォルダ");
        EXPECT_EQ(name(IDC_TXT_DST_FILE), "Fennickファイル");
        SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(IDM_FILE_OLD_PIKO, 0), 0);
        EXPECT_EQ(name(IDC_TXT_SRC_FILE), "PIKOツリー情報ファイル");
    }
    OleUninitialize();
}

}  // namespace
}  // namespace piko::win32
