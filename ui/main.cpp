#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"

#ifdef PIKO_WITH_WINDOW
#include <xcb/xcb.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "frm_main.h"
#include "program_identity.h"
#include "qt_message_box.h"
#endif

namespace {

// The new-format scan keeps one folder open for every level of the tree it is in; a deep tree
// needs more descriptors than the usual soft limit.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

#ifdef PIKO_WITH_WINDOW

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A display that answers. The toolkit cannot start on one that does not (a stale DISPLAY in a
// cron job or after a remote session) and would end the program before any export.
bool DisplayReachable() {
    if (!IsSet("DISPLAY")) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

// Started from a desktop (a launcher, a file manager): there is a display and nobody reads
// standard error, so the command-line mode tells its outcome in real boxes.
bool StartedFromDesktop() { return ::isatty(STDERR_FILENO) == 0 && DisplayReachable(); }

// The window, or the command-line mode with real boxes. Qt sees only the program's name: every
// argument is the command line's, never an option of the toolkit.
int RunWithQt(const char* programName, const std::vector<std::string>& commandLine) {
    int qtArgc = 1;
    char* qtArgv[] = {const_cast<char*>(programName), nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("piko2fennick"));
    QApplication::setWindowIcon(piko::ProgramIcon());
    QApplication::setDesktopFileName(piko::DesktopEntryName());

    // The toolkit's own buttons and dialogs in the user's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    piko::QtMessageBox boxes;
    piko::ScopedMessageBoxHandler installed(&boxes);
    piko::frmMain window;
    boxes.setOwner(&window);
    if (const auto status = window.Form_Load(commandLine)) return *status;
    QApplication::exec();
    return piko::kExitSuccess;
}

#endif

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> pieces(argv + 1, argv + argc);
    if (pieces.size() == 1 && (pieces[0] == "--help" || pieces[0] == "--version")) {
        std::fputs((pieces[0] == "--help" ? piko::UsageText() : piko::VersionLine() + "\n").c_str(),
                   stdout);
        return piko::kExitSuccess;
    }
    RaiseOpenFileLimit();
#ifdef PIKO_WITH_WINDOW
    if (pieces.empty()) {
        // A platform named by the user is theirs to choose.
        if (!DisplayReachable() && !IsSet("QT_QPA_PLATFORM")) {
            std::fputs("piko2fennick: no display for the window\n\n", stderr);
            std::fputs(piko::UsageText().c_str(), stderr);
            return piko::kExitUsage;
        }
        return RunWithQt(argv[0], pieces);
    }
    if (StartedFromDesktop()) return RunWithQt(argv[0], pieces);
#else
    if (pieces.empty()) {
        std::fputs(piko::UsageText().c_str(), stderr);
        return piko::kExitUsage;
    }
#endif
    return piko::RunCommandLine(pieces);
}
