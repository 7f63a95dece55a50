#include "win32_main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <tuple>
#include <utility>

#include "spoken_caption.h"
#include "version.h"
#include "win32_chooser.h"
#include "win32_ids.h"
#include "win32_message_box.h"

namespace piko::win32 {

namespace {

const char* const kFolderCaption = "PIKOツリー情報フォルダ(&C):";
const char* const kFileCaption = "PIKOツリー情報ファイル(&C):";
const char* const kListCaption = "エクスポートするデータ(&D):";
const char* const kDestinationCaption = "Fennickファイル(&T):";
const char* const kListItems[] = {"PIKOベータ版", "旧PIKO(ver0.94以前)"};

// The caption font is the window's font made smaller, in half points, down to this size, until
// every caption and every item of the list fits the place the layout gives it.
constexpr double kSmallestCaptionPoints = 7.0;

// A single fixed border: a title bar with the system menu, minimise and close, no maximise.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The dropped-down list's height, in closed boxes: room for both items.
constexpr int kListRoom = 4;

// The controls in the tab order, with their class, caption and layout in twips.
// A Name is a hidden label that names the box after it for screen readers: the tab order puts
// the buttons between the visible labels and their boxes.
enum class Kind { Label, Name, Button, Box, List };

const wchar_t* ClassOf(Kind kind) {
    switch (kind) {
        case Kind::Label:
        case Kind::Name:
            return WC_STATICW;
        case Kind::Button:
            return WC_BUTTONW;
        case Kind::Box:
            return WC_EDITW;
        case Kind::List:
            break;
    }
    return WC_COMBOBOXW;
}

struct ControlLayout {
    int id;
    Kind kind;
    const char* caption;
    DWORD style;
    int left, top, width, height;
};

const ControlLayout kControls[] = {
    {IDC_LBL_SRC_FILE, Kind::Label, kFolderCaption, SS_LEFT, 180, 720, 2715, 195},
    {IDC_CMD_SRC_FILE, Kind::Button, "参照(&R)", BS_PUSHBUTTON | WS_TABSTOP, 5040, 900, 1035, 315},
    {IDC_LBL_DST_FILE, Kind::Label, kDestinationCaption, SS_LEFT, 180, 1320, 2235, 195},
    {IDC_CMD_DST_FILE, Kind::Button, "参照(&F)", BS_PUSHBUTTON | WS_TABSTOP, 5040, 1500, 1035, 315},
    {IDC_CMD_EXECUTE, Kind::Button, "実行(&E)", BS_PUSHBUTTON | WS_TABSTOP, 5040, 2100, 1035, 315},
    {IDC_NAME_DST_FILE, Kind::Name, kDestinationCaption, SS_NOPREFIX, 120, 1530, 4755, 270},
    {IDC_TXT_DST_FILE, Kind::Box, "", ES_AUTOHSCROLL | WS_TABSTOP, 120, 1530, 4755, 270},
    {IDC_NAME_SRC_FILE, Kind::Name, kFolderCaption, SS_NOPREFIX, 120, 960, 4755, 270},
    {IDC_TXT_SRC_FILE, Kind::Box, "", ES_AUTOHSCROLL | WS_TABSTOP, 120, 960, 4755, 270},
    {IDC_LBL_SELECTED_PROGRAM, Kind::Label, kListCaption, SS_LEFT, 180, 180, 2055, 195},
    {IDC_CBO_SELECTED_PROGRAM, Kind::List, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 2400,
     120, 2055, 300},
};

// The closed list box as tall as the layout has it: its selection field is what sets it.
void SetClosedHeight(HWND combo, int height) {
    RECT closed{};
    GetWindowRect(combo, &closed);
    const auto field =
        static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    const int frame = (closed.bottom - closed.top) - field;
    if (height - frame > 0) {
        SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - frame);
    }
}

}  // namespace

MainWindow::MainWindow(Exporter exporter)
    : exporter_(exporter ? std::move(exporter) : Exporter(RunResolvedExport)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = PIKO_MAIN_WINDOW_CLASS;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM));
    RegisterClassExW(&windowClass);
    BuildMenus();
    // At the system's default position; its size follows from the client area once the window
    // knows its DPI.
    CreateWindowExW(0, PIKO_MAIN_WINDOW_CLASS, Wide(version::kProductName).c_str(), kStyle,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, menu_,
                    instance, this);
}

MainWindow::~MainWindow() {
    export_.reset();  // stops the export and waits for it
    progress_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
    for (HICON icon : {bigIcon_, smallIcon_}) {
        if (icon != nullptr) DestroyIcon(icon);
    }
}

void MainWindow::BuildMenus() {
    menu_ = CreateMenu();
    mnuFile = CreatePopupMenu();
    AppendMenuW(mnuFile, MF_STRING | MF_CHECKED, IDM_FILE_NEW_PIKO,
                Wide("PIKOベータ版のデータをエクスポート (&B)").c_str());
    AppendMenuW(mnuFile, MF_STRING, IDM_FILE_OLD_PIKO,
                Wide("旧PIKOのデータをエクスポート(&O)").c_str());
    AppendMenuW(mnuFile, MF_SEPARATOR, 0, nullptr);  // mnuFilBar1
    AppendMenuW(mnuFile, MF_STRING, IDM_FILE_EXIT, Wide("終了(&X)").c_str());
    mnuHelp = CreatePopupMenu();
    AppendMenuW(mnuHelp, MF_STRING, IDM_HELP_ABOUT, Wide("バージョン情報(&A)").c_str());
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(mnuFile), Wide("ファイル(&F)").c_str());
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(mnuHelp), Wide("ヘルプ(&H)").c_str());
}

// Made in the tab order, which is the order of the window's children. A label's access key moves
// the focus to the control after it: "(&C)" to the source Browse button, "(&T)" to the
// destination's, "(&D)" to the list.
void MainWindow::BuildControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlLayout& control : kControls) {
        const DWORD border = control.kind == Kind::Box ? WS_EX_CLIENTEDGE : 0;
        const bool name = control.kind == Kind::Name;
        const std::wstring caption =
            Wide(name ? SpokenCaption(control.caption) : std::string(control.caption));
        HWND made = CreateWindowExW(
            border, ClassOf(control.kind), caption.c_str(),
            WS_CHILD | (name ? 0 : WS_VISIBLE) | control.style, 0, 0, 0, 0, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        if (control.kind == Kind::Box) {
            // Every local path may be dropped on a box: the model fills it in, or says why not.
            DragAcceptFiles(made, TRUE);
            SetWindowSubclass(made, DropProc, 1, reinterpret_cast<DWORD_PTR>(this));
        }
        if (control.kind == Kind::Label || control.kind == Kind::Button)
            names_.Name(made, control.caption);
    }
    source_.Attach(Control(IDC_TXT_SRC_FILE));
    destination_.Attach(Control(IDC_TXT_DST_FILE));
    // The boxes are named by their labels' captions, the list by its own.
    names_.Name(source_.Handle(), kFolderCaption);
    names_.Name(destination_.Handle(), kDestinationCaption);
    names_.Name(Control(IDC_CBO_SELECTED_PROGRAM), kListCaption);
    HWND list = Control(IDC_CBO_SELECTED_PROGRAM);
    for (const char* item : kListItems) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    }
    // Nothing is selected until start-up selects the first item, which sets the format.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void MainWindow::LayOut(UINT dpi) {
    RECT frame{0, 0, Twips(6255, dpi), Twips(2610, dpi)};
    AdjustWindowRectExForDpi(&frame, kStyle, TRUE, 0, dpi);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The menu bar may take two lines where its captions do not fit one: the client area keeps
    // its size whatever the menu bar's height.
    RECT client{};
    GetClientRect(window_, &client);
    const int missing = Twips(2610, dpi) - (client.bottom - client.top);
    if (missing > 0) {
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left,
                     frame.bottom - frame.top + missing,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    font_ = Font(dpi, kLayoutPoints);
    UseFont(window_, font_.Handle());
    for (const ControlLayout& control : kControls) {
        // A list's height is that of its dropped-down list; the closed box is set below.
        const int room = control.id == IDC_CBO_SELECTED_PROGRAM ? kListRoom : 1;
        PlaceInTwips(Control(control.id), control.left, control.top, control.width,
                     control.height * room, dpi);
    }
    UseCaptionFont(dpi);
    for (const ControlLayout& control : kControls) {
        if (control.kind != Kind::Label) continue;
        PlaceCaption(Control(control.id), captionFont_.Handle(), control.left, control.top,
                     control.width, control.height, dpi);
    }
    SetClosedHeight(Control(IDC_CBO_SELECTED_PROGRAM), Twips(120 + 300, dpi) - Twips(120, dpi));
    const int big = GetSystemMetricsForDpi(SM_CXICON, dpi);
    const int small = GetSystemMetricsForDpi(SM_CXSMICON, dpi);
    for (auto [icon, size, which] :
         {std::tuple{&bigIcon_, big, ICON_BIG}, std::tuple{&smallIcon_, small, ICON_SMALL}}) {
        HICON loaded = ProgramIcon(size);
        if (loaded == nullptr) continue;
        SendMessageW(window_, WM_SETICON, which, reinterpret_cast<LPARAM>(loaded));
        if (*icon != nullptr) DestroyIcon(*icon);
        *icon = loaded;
    }
}

// One font for the three labels and the list: the largest, up to the window's, in which every
// caption (both of the source label's) and every item of the list shows whole in the fixed
// places of the layout.
void MainWindow::UseCaptionFont(UINT dpi) {
    auto room = [this](int id) {
        RECT place{};
        GetClientRect(Control(id), &place);
        return SIZE{place.right, place.bottom};
    };
    SIZE listRoom = {room(IDC_CBO_SELECTED_PROGRAM).cx, 0};
    listRoom.cx -= GetSystemMetricsForDpi(SM_CXVSCROLL, dpi) + Twips(120, dpi);
    std::vector<CaptionRoom> rooms = {
        {Wide(kListCaption), room(IDC_LBL_SELECTED_PROGRAM)},
        {Wide(kFolderCaption), room(IDC_LBL_SRC_FILE)},
        {Wide(kFileCaption), room(IDC_LBL_SRC_FILE)},
        {Wide(kDestinationCaption), room(IDC_LBL_DST_FILE)},
    };
    for (const char* item : kListItems) rooms.push_back({Wide(item), listRoom});
    captionFont_ = FittingFont(dpi, kLayoutPoints, kSmallestCaptionPoints, rooms);
    for (int id :
         {IDC_LBL_SELECTED_PROGRAM, IDC_CBO_SELECTED_PROGRAM, IDC_LBL_SRC_FILE, IDC_LBL_DST_FILE}) {
        SendMessageW(Control(id), WM_SETFONT, reinterpret_cast<WPARAM>(captionFont_.Handle()),
                     TRUE);
    }
}

void MainWindow::Form_Load() {
    model_.SelectListItem(0);
    ShowWindow(window_, SW_SHOWDEFAULT);
    UpdateWindow(window_);
    SetFocus(Control(IDC_CMD_SRC_FILE));
    // The focused control shows its focus frame from the start, not only after a key.
    SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

bool MainWindow::TakesDialogMessage(MSG& message) {
    if (progress_ != nullptr && progress_->Handle() != nullptr &&
        IsDialogMessageW(progress_->Handle(), &message)) {
        return true;
    }
    return window_ != nullptr && IsDialogMessageW(window_, &message);
}

void MainWindow::ShowFormat(SourceKind kind) {
    const bool newFormat = kind == SourceKind::New;
    const char* caption = newFormat ? kFolderCaption : kFileCaption;
    SetWindowTextW(Control(IDC_LBL_SRC_FILE), Wide(caption).c_str());
    names_.Name(Control(IDC_LBL_SRC_FILE), caption);
    names_.Name(source_.Handle(), caption);
    SetWindowTextW(Control(IDC_NAME_SRC_FILE), Wide(SpokenCaption(caption)).c_str());
    CheckMenuItem(mnuFile, IDM_FILE_NEW_PIKO, newFormat ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(mnuFile, IDM_FILE_OLD_PIKO, newFormat ? MF_UNCHECKED : MF_CHECKED);
    // Selected by code: the list sends no notice of it.
    SendMessageW(Control(IDC_CBO_SELECTED_PROGRAM), CB_SETCURSEL, newFormat ? 0 : 1, 0);
}

MessageAnswer MainWindow::ShowBox(const WindowMessage& message) {
    return ShowMessage(message.text, message.title, message.style, message.extras);
}

std::optional<std::size_t> MainWindow::ChooseTree(const std::string& container, bool archive,
                                                  const std::vector<std::string>& parts) {
    return ChooseSourceTree(window_, container, archive, parts);
}

void MainWindow::TakeInput(bool take) {
    for (const ControlLayout& control : kControls) EnableWindow(Control(control.id), take);
    for (UINT position : {0u, 1u}) {
        EnableMenuItem(menu_, position, MF_BYPOSITION | (take ? MF_ENABLED : MF_GRAYED));
    }
    DrawMenuBar(window_);
}

LRESULT CALLBACK MainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            BuildControls();
            LayOut(GetDpiForWindow(window_));
            return 0;
        case WM_DPICHANGED: {
            LayOut(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                focus_ = GetFocus();
            } else if (focus_ != nullptr && IsChild(window_, focus_)) {
                SetFocus(focus_);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            if (export_ != nullptr) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case PIKO_WM_EXPORT_ENDED:
            ExportEnded();
            return 0;
        case PIKO_WM_TAKE_DROP:
            if (drop_) {
                const Drop drop = std::move(*drop_);
                drop_.reset();
                model_.TakeDrop(drop.box, drop.path);
            }
            return 0;
        case WM_CLOSE:
            Close();
            return 0;
        case WM_DESTROY:
            for (const ControlLayout& control : kControls) names_.Forget(Control(control.id));
            window_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace piko::win32
