// The main window on Windows: the format, the source and the destination, and the Run button, as
// standard controls laid out in twips at the window's DPI. It shows the model's decisions
// (WindowModel) and keeps the layout, the wiring, the export's thread and the input it blocks
// meanwhile.
#pragma once

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export_thread.h"
#include "win32_accessible.h"
#include "win32_layout.h"
#include "win32_progress.h"
#include "win32_text.h"
#include "window_model.h"

namespace piko::win32 {

class MainWindow : private WindowView {
  public:
    // Made hidden, as the program loads it. `exporter` defaults to the engine's RunResolvedExport.
    explicit MainWindow(Exporter exporter = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND Handle() const { return window_; }
    // Start-up in the interactive mode: the new format, both boxes empty, the window shown with
    // the focus on the source Browse button.
    void Form_Load();
    // The keyboard's messages for the window and its progress dialog: true when taken.
    bool TakesDialogMessage(MSG& message);

    // The handlers, one per control or menu item.
    void cboSelectedProgram_Click();
    void mnuFileNewPIKO_Click();
    void mnuFileOldPIKO_Click();
    void cmdSrcFile_Click();
    void cmdDstFile_Click();
    void cmdExecute_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK DropProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Command(int id, int code);
    void BuildMenus();
    void BuildControls();
    void LayOut(UINT dpi);
    void UseCaptionFont(UINT dpi);
    void Close();
    void Dropped(HWND box, HDROP drop);
    void StartExport(const ExportRequest& request);
    void ExportEnded();
    // While an export runs every control and menu takes no input and is drawn so.
    void TakeInput(bool take);
    HWND Control(int id) const { return GetDlgItem(window_, id); }

    // WindowView
    void ShowFormat(SourceKind kind) override;
    std::string SourceText() const override { return source_.Path(); }
    void SetSourceText(const std::string& path) override { source_.SetPath(path); }
    std::string DestinationText() const override { return destination_.Path(); }
    void SetDestinationText(const std::string& path) override { destination_.SetPath(path); }
    MessageAnswer ShowBox(const WindowMessage& message) override;
    std::optional<std::size_t> ChooseTree(const std::string& container, bool archive,
                                          const std::vector<std::string>& parts) override;

    Exporter exporter_;
    WindowModel model_{*this};
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HMENU mnuFile = nullptr;
    HMENU mnuHelp = nullptr;
    PathBox source_;
    PathBox destination_;
    Font font_;
    Font captionFont_;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    AccessibleNames names_;
    // The control that had the focus when the window was last left, to get it back.
    HWND focus_ = nullptr;
    std::unique_ptr<ExportThread> export_;
    std::unique_ptr<ProgressDialog> progress_;
    // Closed during an export: the window goes without a box when the export has ended.
    bool closeWhenEnded_ = false;
    // A drop is taken once it is over, so that a box never holds up the file manager.
    struct Drop {
        DropBox box;
        std::string path;
    };
    std::optional<Drop> drop_;
};

// The interactive mode: the window, until it is closed. The program's exit status.
int RunWindowMode(Exporter exporter = {});

}  // namespace piko::win32
