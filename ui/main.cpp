#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "program_arguments.h"
#include "stop_requests.h"

#ifdef PIKO_WITH_WINDOW
#include <xcb/xcb.h>

#include <QApplication>
#include <QTranslator>

#include "frm_main.h"
#include "japanese_toolkit.h"
#include "program_identity.h"
#include "qt_message_box.h"
#include "window_signals.h"
#endif

#ifdef PIKO_WITH_WIN32_WINDOW
// The Windows window (ui/win32, win32_window.h), until it is closed; the program's exit status.
namespace piko::win32 {
int RunWindow();
}  // namespace piko::win32
#endif

namespace {

#ifndef _WIN32

// The new-format scan keeps one folder open for every level of the tree it is in; a deep tree
// needs more descriptors than the usual soft limit.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A file size limit then fails the write that would pass it (EFBIG), which the export reports
// and answers by keeping the old document, instead of killing the program without a word.
void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

// A pipe whose reader has gone away then fails the write (EPIPE): the document's write is an
// error with its message and the status 1, and a console line nobody reads is simply lost.
void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

#endif

// What the program printed is its answer; a stop request that came meanwhile ends it now.
int Answered(int status) {
    if (piko::StopRequestReceived() != 0) piko::EndByStopRequest(piko::StopRequestReceived());
    return status;
}

// The only argument is one of `names`.
bool IsOnly(const std::vector<std::string>& pieces, std::initializer_list<std::string_view> names) {
    if (pieces.size() != 1) return false;
    for (std::string_view name : names) {
        if (pieces[0] == name) return true;
    }
    return false;
}

#ifdef PIKO_WITH_WINDOW

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A display that answers. The toolkit cannot start on one that does not (a stale DISPLAY after a
// remote session) and would end the program with a message of its own.
bool DisplayReachable() {
    if (!IsSet("DISPLAY")) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

// The toolkit wants characters in UTF-8 and, in a locale without it, warns at length and takes
// C.UTF-8 itself. Where no locale is set at all, it is given C.UTF-8 beforehand: the same
// locale, without the warning. The document is code page 932 in any locale, and the program's
// own lines are the same bytes.
void GiveTheToolkitUtf8WhereNoLocaleIsSet() {
    if (!IsSet("LC_ALL") && !IsSet("LC_CTYPE") && !IsSet("LANG"))
        ::setenv("LC_CTYPE", "C.UTF-8", 1);
}

// The window mode, the only one that connects to the display. Qt sees only the program's name:
// no argument is ever an option of the toolkit.
int RunWindow(const char* programName) {
    int qtArgc = 1;
    char* qtArgv[] = {const_cast<char*>(programName), nullptr};
    GiveTheToolkitUtf8WhereNoLocaleIsSet();
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("piko2fennick"));
    QApplication::setWindowIcon(piko::ProgramIcon());
    QApplication::setDesktopFileName(piko::DesktopEntryName());
    QTranslator toolkitTexts;
    if (!piko::UseJapaneseToolkitTexts(toolkitTexts)) {
        std::fputs("piko2fennick: Qt's Japanese translations (qtbase_ja) are not installed\n",
                   stderr);
    }

    piko::QtMessageBox boxes;
    piko::ScopedMessageBoxHandler installed(&boxes);
    piko::frmMain window;
    boxes.setOwner(&window);
    // A stop signal closes the window as its close box does: a running export is stopped and
    // ended first, with nothing left behind; a box or picker that is open gives way.
    piko::WindowSignals stopSignals([&window](int) {
        window.close();
        if (!window.ExportRunning()) QCoreApplication::exit();
    });
    // One that came before the window could take it: nothing has been shown or started yet.
    if (piko::StopRequestReceived() != 0) piko::EndByStopRequest(piko::StopRequestReceived());
    window.Form_Load({});
    const int status = QApplication::exec();
    if (stopSignals.received() != 0) piko::EndByStopRequest(stopSignals.received());
    return status;
}

#endif

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a request that comes at once is answered as one that comes later.
    piko::CatchStopRequests();
#ifndef _WIN32
    IgnoreBrokenPipe();
#endif
    const std::vector<std::string> pieces = piko::ProgramArguments(argc, argv);
    using piko::console::Stream;
    if (IsOnly(pieces, {"--help", "-h"})) {
        piko::console::Write(Stream::Output, piko::UsageText());
        piko::console::Flush(Stream::Output);
        return Answered(piko::kExitSuccess);
    }
    if (IsOnly(pieces, {"--version"})) {
        piko::console::Write(Stream::Output, piko::VersionLine() + "\n");
        piko::console::Flush(Stream::Output);
        return Answered(piko::kExitSuccess);
    }
#ifndef _WIN32
    RaiseOpenFileLimit();
    IgnoreFileSizeSignal();
#endif
    // With arguments: console lines and the exit status only, wherever the program was started
    // from; no box waits for a user who may not be there.
    if (!pieces.empty()) return piko::RunCommandLine(pieces);
#ifdef PIKO_WITH_WINDOW
    // A platform named by the user is theirs to choose.
    if (DisplayReachable() || IsSet("QT_QPA_PLATFORM")) return RunWindow(argv[0]);
    std::fputs("piko2fennick: no display for the window\n\n", stderr);
#endif
#ifdef PIKO_WITH_WIN32_WINDOW
    // Started from Explorer, only the window shows; from a console, that console stays.
    piko::console::LeaveOwnConsole();
    return piko::win32::RunWindow();
#else
    piko::console::Write(Stream::Error, piko::UsageText());
    piko::console::Flush(Stream::Error);
    return piko::kExitUsage;
#endif
}
