// The Windows window driven from another process, headless under Wine's null display driver: its
// start-up state and layout, exports of the bundled examples in both formats and of archives
// (a path typed inside one, a tree picked in the chooser of one that holds two), the boxes of
// Run's checks and of the overwrite question, and the About box. Each document is compared with
// the one the engine itself writes for the same source.
#include <archive.h>
#include <archive_entry.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "export_report.h"
#include "win32_ids.h"
#include "window_driver.h"

namespace piko::test {
namespace {

namespace fs = std::filesystem;

// The program under test and the bundled examples, as the build names them (a Unix path is read
// through Wine's drive Z:, which is the root of the file system).
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide = W(path);
    if (wide.starts_with(L"/")) wide = L"Z:" + wide;
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    return wide;
}

std::string Utf8Path(const fs::path& path) { return U(path.wstring()); }

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An archive of the given files (path inside, content), written as bsdtar writes a .tgz.
void WriteTgz(const fs::path& archive,
              const std::vector<std::pair<std::string, std::string>>& files) {
    struct archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    ASSERT_EQ(archive_write_open_filename_w(out, archive.wstring().c_str()), ARCHIVE_OK);
    for (const auto& [name, content] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        ASSERT_EQ(archive_write_header(out, entry), ARCHIVE_OK);
        archive_write_data(out, content.data(), content.size());
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
}

class Win32Window : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = L"";
        GetTempPathW(MAX_PATH + 1, temp);
        // A name of its own: Wine hands out the numbers of ended processes again.
        std::random_device random;
        do {
            dir_ = fs::path(temp) / ("piko-window-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(random() % 100000));
        } while (!fs::create_directories(dir_));
        program_ =
            std::make_unique<WindowProgram>(WindowsPath(PIKO_WINDOW_PROGRAM), dir_.wstring());
        ASSERT_NE(program_->Main(), nullptr);
    }
    void TearDown() override {
        program_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static std::string Example(const std::string& inside) {
        return U(WindowsPath(std::string(PIKO_SOURCE_DIR) + "/examples/" + inside));
    }

    // Fills both boxes and presses Run.
    void Run(const std::string& source, const std::string& destination) {
        SetText(program_->Control(IDC_TXT_SRC_FILE), source);
        SetText(program_->Control(IDC_TXT_DST_FILE), destination);
        program_->Press(IDC_CMD_EXECUTE);
    }

    // The completion box of an export: its text is the engine's own report of the same export,
    // whose document is the window's byte for byte.
    void ExpectExported(std::optional<SourceKind> kind, const std::string& source,
                        const fs::path& document) {
        const Box box = program_->WaitForBox("完了");
        const fs::path reference = dir_ / "reference.fk";
        const ExportReport report = RunExport(kind, source, Utf8Path(reference));
        ASSERT_EQ(report.title, "完了") << report.text;
        EXPECT_TRUE(box.text.starts_with(report.text)) << box.text;
        EXPECT_NE(box.text.find(report.counts), std::string::npos) << box.text;
        program_->Answer(box, IDOK);
        program_->WaitUntilIdle();
        EXPECT_EQ(ReadBytes(document), ReadBytes(reference));
        EXPECT_FALSE(ReadBytes(document).empty());
    }

    void WriteTwoTrees() {
        WriteTgz(dir_ / "two.tgz", {{"A/T/a/Item.dat", "a\thttp://a/\r\n"},
                                    {"B/T/b/Item.dat", "b\thttp://b/\r\n"},
                                    {"B/T/c/Item.dat", "c\thttp://c/\r\n"}});
    }

    // Starts an export that lasts: an old tree of many folders, each of whose item lists is
    // looked for and missing. Its progress dialog once it shows, or null.
    HWND StartLongExport() {
        {
            std::ofstream tree(dir_ / "big.pkr", std::ios::binary);
            for (int i = 0; i < 300'000; ++i) tree << "folder" << i << "\r\n";
        }
        program_->SelectFormat(IDM_FILE_OLD_PIKO);
        Run(Utf8Path(dir_ / "big.pkr"), Utf8Path(dir_ / "big.fk"));
        HWND progress = nullptr;
        WaitFor([&] {
            HWND found = nullptr;
            while ((found = FindWindowExW(nullptr, found, L"#32770", nullptr)) != nullptr) {
                DWORD process = 0;
                GetWindowThreadProcessId(found, &process);
                if (process == program_->Process() && IsWindowVisible(found) &&
                    GetDlgItem(found, IDC_PROGRESS_BAR) != nullptr) {
                    progress = found;
                    return true;
                }
            }
            return false;
        });
        return progress;
    }

    fs::path dir_;
    std::unique_ptr<WindowProgram> program_;
};

TEST_F(Win32Window, StartsInTheNewFormatLaidOutInTwipsInItsTabOrder) {
    HWND main = program_->Main();
    EXPECT_EQ(TextOf(main), "PIKO to Fennick");
    EXPECT_EQ(TextOf(program_->Control(IDC_LBL_SRC_FILE)), "PIKOツリー情報フォルダ(&C):");
    EXPECT_EQ(SendMessageW(program_->Control(IDC_CBO_SELECTED_PROGRAM), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(program_->Control(IDC_TXT_SRC_FILE)), "");
    EXPECT_EQ(TextOf(program_->Control(IDC_TXT_DST_FILE)), "");
    // The focus, wherever the window is the active one: the tests that run beside this one
    // open windows of their own on the same desktop.
    GUITHREADINFO input{};
    input.cbSize = sizeof input;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &input));
    if (input.hwndActive == main) EXPECT_EQ(input.hwndFocus, program_->Control(IDC_CMD_SRC_FILE));
    // The children in the order of their tab order.
    std::vector<int> order;
    for (HWND child = GetWindow(main, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        order.push_back(GetDlgCtrlID(child));
    }
    EXPECT_EQ(order, (std::vector<int>{IDC_LBL_SRC_FILE, IDC_CMD_SRC_FILE, IDC_LBL_DST_FILE,
                                       IDC_CMD_DST_FILE, IDC_CMD_EXECUTE, IDC_NAME_DST_FILE,
                                       IDC_TXT_DST_FILE, IDC_NAME_SRC_FILE, IDC_TXT_SRC_FILE,
                                       IDC_LBL_SELECTED_PROGRAM, IDC_CBO_SELECTED_PROGRAM}));
    // The client area and the controls where the layout's twips place them at the window's DPI.
    const int dpi = static_cast<int>(GetDpiForWindow(main));
    auto px = [dpi](int twips) { return MulDiv(twips, dpi, 1440); };
    RECT client{};
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, px(6255));
    EXPECT_EQ(client.bottom, px(2610));
    struct Place {
        int id, left, top, width, height;
    };
    for (const Place& p : {Place{IDC_CMD_SRC_FILE, 5040, 900, 1035, 315},
                           Place{IDC_CMD_EXECUTE, 5040, 2100, 1035, 315},
                           Place{IDC_TXT_SRC_FILE, 120, 960, 4755, 270},
                           Place{IDC_TXT_DST_FILE, 120, 1530, 4755, 270}}) {
        RECT at{};
        GetWindowRect(program_->Control(p.id), &at);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&at), 2);
        EXPECT_EQ(at.left, px(p.left)) << p.id;
        EXPECT_EQ(at.top, px(p.top)) << p.id;
        EXPECT_EQ(at.right, px(p.left + p.width)) << p.id;
        EXPECT_EQ(at.bottom, px(p.top + p.height)) << p.id;
    }
    EXPECT_EQ(program_->Close(), 0u);
}

TEST_F(Win32Window, ExportsTheNewFormatExampleAndKeepsTheTypedDestination) {
    const std::string source = Example("new/PIKO");
    Run(source, Utf8Path(dir_ / "new"));
    ExpectExported(SourceKind::New, source, dir_ / "new.fk");
    // The box keeps what the user typed; only the export saw the extension.
    EXPECT_EQ(TextOf(program_->Control(IDC_TXT_DST_FILE)), Utf8Path(dir_ / "new"));
}

TEST_F(Win32Window, ExportsTheOldFormatExampleChosenInTheMenu) {
    const std::string destination = Utf8Path(dir_ / "old.fk");
    SetText(program_->Control(IDC_TXT_DST_FILE), destination);
    program_->SelectFormat(IDM_FILE_OLD_PIKO);
    EXPECT_EQ(TextOf(program_->Control(IDC_LBL_SRC_FILE)), "PIKOツリー情報ファイル(&C):");
    EXPECT_EQ(SendMessageW(program_->Control(IDC_CBO_SELECTED_PROGRAM), CB_GETCURSEL, 0, 0), 1);
    // The destination is never touched by a change of format.
    EXPECT_EQ(TextOf(program_->Control(IDC_TXT_DST_FILE)), destination);
    const std::string source = Example("old/ブックマーク.pkr");
    Run(source, destination);
    ExpectExported(SourceKind::Old, source, dir_ / "old.fk");
}

TEST_F(Win32Window, ExportsAPathTypedInsideAnArchive) {
    WriteTwoTrees();
    const std::string source = Utf8Path(dir_ / "two.tgz") + "\\A\\T";
    Run(source, Utf8Path(dir_ / "a.fk"));
    ExpectExported(SourceKind::New, source, dir_ / "a.fk");
    EXPECT_NE(ReadBytes(dir_ / "a.fk").find("URL=http://a/\r\n"), std::string::npos);
}

TEST_F(Win32Window, ExportsTheTreePickedInTheChooserOfAnArchiveOfTwo) {
    WriteTwoTrees();
    const std::string archive = Utf8Path(dir_ / "two.tgz");
    Run(archive, Utf8Path(dir_ / "b.fk"));
    const Box chooser = program_->WaitForBox("エクスポート元の選択");
    ASSERT_NE(chooser.handle, nullptr);
    HWND list = GetDlgItem(chooser.handle, IDC_CHOOSER_LIST);
    EXPECT_EQ(TextOf(GetDlgItem(chooser.handle, IDC_CHOOSER_CONTAINER)), archive);
    std::vector<std::string> parts;
    for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
        std::wstring part(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(part.data()));
        parts.push_back(U(part));
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"A/T", "B/T"}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    program_->Answer(chooser, IDOK);
    const std::string chosen = TextOf(program_->Control(IDC_TXT_SRC_FILE));
    ExpectExported(SourceKind::New, chosen, dir_ / "b.fk");
    const std::string document = ReadBytes(dir_ / "b.fk");
    EXPECT_NE(document.find("URL=http://c/\r\n"), std::string::npos);
    EXPECT_EQ(document.find("http://a/"), std::string::npos);
}

// A folder that holds two trees: the same chooser, each tree named by its folder inside.
TEST_F(Win32Window, ExportsTheTreePickedInTheChooserOfAFolderOfTwo) {
    for (const char* tree : {"A/p", "B/q"}) {
        fs::create_directories(dir_ / "backup" / tree);
        std::ofstream(dir_ / "backup" / tree / "Item.dat", std::ios::binary)
            << tree[0] << "\thttp://" << tree[0] << "/\r\n";
    }
    Run(Utf8Path(dir_ / "backup"), Utf8Path(dir_ / "b.fk"));
    const Box chooser = program_->WaitForBox("エクスポート元の選択");
    ASSERT_NE(chooser.handle, nullptr);
    HWND list = GetDlgItem(chooser.handle, IDC_CHOOSER_LIST);
    EXPECT_EQ(TextOf(GetDlgItem(chooser.handle, IDC_CHOOSER_CONTAINER)), Utf8Path(dir_ / "backup"));
    std::vector<std::string> parts;
    for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
        std::wstring part(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(part.data()));
        parts.push_back(U(part));
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"A", "B"}));
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    program_->Answer(chooser, IDOK);
    const std::string chosen = TextOf(program_->Control(IDC_TXT_SRC_FILE));
    ExpectExported(SourceKind::New, chosen, dir_ / "b.fk");
    EXPECT_NE(ReadBytes(dir_ / "b.fk").find("URL=http://B/\r\n"), std::string::npos);
}

// Each check of Run in its own box, and nothing written.
TEST_F(Win32Window, RunSaysWhatIsMissing) {
    struct Case {
        int format;  // the menu item chosen first
        std::string source;
        std::string destination;
        std::string text;
    };
    const std::string missing = Utf8Path(dir_ / "nothing");
    const std::vector<Case> cases = {
        {IDM_FILE_NEW_PIKO, "", Utf8Path(dir_ / "x.fk"),
         "ファイルまたはフォルダを指定してください。"},
        {IDM_FILE_NEW_PIKO, missing, "", "ファイルまたはフォルダを指定してください。"},
        {IDM_FILE_NEW_PIKO, missing, Utf8Path(dir_ / "x.fk"),
         "エクスポートするフォルダが見つかりません。"},
        {IDM_FILE_OLD_PIKO, missing + ".pkr", Utf8Path(dir_ / "x.fk"),
         "PIKOツリー情報ファイルが見つかりません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        program_->SelectFormat(c.format);
        Run(c.source, c.destination);
        const Box box = program_->WaitForBox("エラー");
        EXPECT_EQ(box.text, c.text);
        program_->Answer(box, IDOK);
        program_->WaitUntilIdle();
    }
    EXPECT_FALSE(fs::exists(dir_ / "x.fk"));
}

TEST_F(Win32Window, AnExistingDocumentIsReplacedOnlyAfterYes) {
    const fs::path document = dir_ / "kept.fk";
    std::ofstream(document, std::ios::binary) << "mine";
    const std::string source = Example("new/PIKO");
    Run(source, Utf8Path(dir_ / "kept"));
    Box question = program_->WaitForBox("上書き確認");
    EXPECT_EQ(question.text, Utf8Path(document) + " ファイルは既に存在します。\r\n上書きしますか?");
    program_->Answer(question, IDNO);
    program_->WaitUntilIdle();
    EXPECT_EQ(ReadBytes(document), "mine");
    program_->Press(IDC_CMD_EXECUTE);
    question = program_->WaitForBox("上書き確認");
    program_->Answer(question, IDYES);
    ExpectExported(SourceKind::New, source, document);
}

// An export that lasts shows its progress in a dialog of its own while the window takes no
// input; the dialog's cancel stops it, and no document is left.
TEST_F(Win32Window, ALongExportShowsItsProgressAndItsCancelStopsIt) {
    const HWND progress = StartLongExport();
    ASSERT_NE(progress, nullptr) << "no progress dialog";
    EXPECT_EQ(TextOf(progress), "エクスポート");
    EXPECT_FALSE(IsWindowEnabled(program_->Control(IDC_CMD_EXECUTE)));
    PostMessageW(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    const Box box = program_->WaitForBox("中止");
    EXPECT_EQ(box.text, "エクスポートを中止しました。");
    program_->Answer(box, IDOK);
    program_->WaitUntilIdle();
    EXPECT_FALSE(fs::exists(dir_ / "big.fk"));
}

// The window closed during an export stops it and goes once it has ended, telling nothing more.
TEST_F(Win32Window, ClosedDuringAnExportItStopsItAndGoes) {
    ASSERT_NE(StartLongExport(), nullptr) << "no progress dialog";
    EXPECT_EQ(program_->Close(), 0u);
    EXPECT_FALSE(fs::exists(dir_ / "big.fk"));
}

// The system's own pickers, each starting in the current folder: the folder browser with it
// selected, the save dialog whose typed name gets the extension, the open dialog in the old format.
TEST_F(Win32Window, ThePickersFillTheBoxes) {
    std::ofstream(dir_ / "Item.dat", std::ios::binary) << "t\thttp://t/\r\n";
    const auto answer = [&](HWND dialog, const std::string& name) {
        ASSERT_NE(dialog, nullptr) << "no picker";
        if (!name.empty()) {
            HWND box = GetDlgItem(dialog, cmb13);
            SetText(box != nullptr ? box : GetDlgItem(dialog, edt1), name);
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }));
    };
    auto shows = [&](int id, const std::string& text) {
        return WaitFor([&] { return TextOf(program_->Control(id)) == text; });
    };
    // The folder browser: the folder chosen is taken (the start folder, which holds a tree, or
    // one above it that holds trees below), or a folder without one warned about. Which folder
    // it is is not asked: Wine's browser does not always reach the start folder in its tree.
    program_->Press(IDC_CMD_SRC_FILE);
    answer(program_->WaitForDialogHolding(L"SysTreeView32"), "");
    EXPECT_TRUE(WaitFor([&] {
        return !TextOf(program_->Control(IDC_TXT_SRC_FILE)).empty() ||
               !IsWindowEnabled(program_->Main());
    }));
    if (!IsWindowEnabled(program_->Main())) {
        const Box warning = program_->WaitForBox("警告");
        EXPECT_EQ(warning.text, "エクスポートするフォルダが間違っています。");
        program_->Answer(warning, IDOK);
    } else {
        EXPECT_TRUE(Utf8Path(dir_).starts_with(TextOf(program_->Control(IDC_TXT_SRC_FILE))))
            << TextOf(program_->Control(IDC_TXT_SRC_FILE));
    }
    program_->WaitUntilIdle();

    program_->Press(IDC_CMD_DST_FILE);
    answer(program_->WaitForDialogHolding(L"SHELLDLL_DefView"), "文書");
    EXPECT_TRUE(shows(IDC_TXT_DST_FILE, Utf8Path(dir_ / L"文書.fk")))
        << TextOf(program_->Control(IDC_TXT_DST_FILE));
    program_->WaitUntilIdle();

    program_->SelectFormat(IDM_FILE_OLD_PIKO);
    program_->Press(IDC_CMD_SRC_FILE);
    const std::string tree = Example("old/ブックマーク.pkr");
    answer(program_->WaitForDialogHolding(L"SHELLDLL_DefView"), tree);
    EXPECT_TRUE(shows(IDC_TXT_SRC_FILE, tree)) << TextOf(program_->Control(IDC_TXT_SRC_FILE));
    program_->WaitUntilIdle();
}

TEST_F(Win32Window, TheAboutBoxShowsTheVersionResourceAndOnlyOkClosesIt) {
    program_->Choose(IDM_HELP_ABOUT);
    const Box about = program_->WaitForBox("バージョン情報");
    ASSERT_NE(about.handle, nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(about.handle, IDC_LBL_VERSION)), "PIKO to Fennick ver 1.30");
    EXPECT_EQ(TextOf(GetDlgItem(about.handle, IDC_LBL_COPYRIGHT)), PIKO_COPYRIGHT);
    // Escape reaches the box as a cancel, which it has no button for.
    PostMessageW(about.handle, WM_COMMAND, IDCANCEL, 0);
    Sleep(200);
    EXPECT_TRUE(IsWindowVisible(about.handle));
    EXPECT_FALSE(IsWindowEnabled(program_->Main()));  // the box is modal
    program_->Answer(about, IDOK);
    program_->WaitUntilIdle();
}

// What Windows reads from the program file: its version information in Japanese and Unicode, and
// the manifest that asks for the current common controls, each monitor's DPI and no elevation.
TEST(Win32Resources, TheProgramCarriesItsVersionAndManifest) {
    const std::wstring program = WindowsPath(PIKO_WINDOW_PROGRAM);
    DWORD ignored = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(
        GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    auto value = [&](const wchar_t* name) {
        void* text = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
        if (!VerQueryValueW(block.data(), key.c_str(), &text, &length) || length == 0)
            return std::string();
        return U(std::wstring(static_cast<const wchar_t*>(text), length - 1));
    };
    EXPECT_EQ(value(L"ProductName"), "PIKO to Fennick");
    EXPECT_EQ(value(L"FileDescription"), "PIKO to Fennick");
    EXPECT_EQ(value(L"FileVersion"), "1.30.0.0");
    EXPECT_EQ(value(L"LegalCopyright"), PIKO_COPYRIGHT);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(30, 1));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(30, 1));

    HMODULE file = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr);
    HRSRC found = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(file, found))),
                               SizeofResource(file, found));
    for (const char* part : {"Microsoft.Windows.Common-Controls", "PerMonitorV2", "asInvoker"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    EXPECT_NE(FindResourceW(file, MAKEINTRESOURCEW(IDI_PROGRAM), MAKEINTRESOURCEW(14)), nullptr)
        << "the icon";
    FreeLibrary(file);
}

}  // namespace
}  // namespace piko::test
