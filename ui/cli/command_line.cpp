#include "command_line.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "console_text.h"
#include "export_error.h"
#include "export_report.h"
#include "file_system.h"
#include "source_resolution.h"
#include "stop_signals.h"
#include "version.h"

namespace piko {

std::string VersionLine() {
    return std::string(version::kProductName) + " ver " + std::to_string(version::kMajor) + "." +
           std::to_string(version::kMinor);
}

std::string UsageText() {
    return "Usage: piko2fennick SOURCE DESTINATION\n"
           "       piko2fennick            (opens the window)\n"
           "       piko2fennick -h | --help | --version\n"
           "\n"
           "Exports PIKO bookmark data into one Fennick tree document (*.fk).\n"
           "  SOURCE       a tree information file (*.pkr, old format, with its *.pli files)\n"
           "               or a tree information folder (new format, folders of Item.dat),\n"
           "               or an archive (ZIP, LZH, 7z, tar) holding one, maybe followed by\n"
           "               /PATH of the tree inside it (backup.zip/PIKO/Tree)\n"
           "  DESTINATION  the document to write; an existing file is overwritten\n"
           "\n"
           "Exit status: 0 exported, 1 the export failed, 2 too few arguments or source not\n"
           "             found, 128+n stopped by signal n (SIGINT, SIGTERM, SIGHUP, ...).\n";
}

namespace {

// Once the outcome is decided, the stop signals wait while it is told, so that no line is cut
// short; one that comes then, or later, is only noted: the status is the outcome's.
class HeldWhileTelling {
  public:
    HeldWhileTelling() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kStopSignals) sigaddset(&held, signal);
        held_ = ::sigprocmask(SIG_BLOCK, &held, &previous_) == 0;
    }
    ~HeldWhileTelling() {
        if (held_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldWhileTelling(const HeldWhileTelling&) = delete;
    HeldWhileTelling& operator=(const HeldWhileTelling&) = delete;

  private:
    bool held_ = false;
    sigset_t previous_{};
};

std::atomic<told_seam::Hook> toldHook{nullptr};

class SignalObserver : public ExportObserver {
  public:
    bool StopRequested() override { return StopSignalReceived() != 0; }
};

// Whether a console stream is the destination's file itself (`/dev/stdout`, `>> doc.fk`,
// `1<> doc.fk`): a regular file, a pipe or a socket, which the line would become part of. A
// terminal or /dev/null shows both, and stays the console.
bool IsDestination(int fd, const std::string& destination) {
    struct stat stream {};
    struct stat target {};
    if (::fstat(fd, &stream) != 0 || ::stat(destination.c_str(), &target) != 0) return false;
    const bool becomesPart =
        S_ISREG(stream.st_mode) || S_ISFIFO(stream.st_mode) || S_ISSOCK(stream.st_mode);
    return becomesPart && stream.st_dev == target.st_dev && stream.st_ino == target.st_ino;
}

// Where the console lines go: a stream that is the destination is never written; its lines go
// to the other stream, unless that one is the destination too.
struct Console {
    std::FILE* out = stdout;
    std::FILE* err = stderr;

    explicit Console(const std::string& destination) {
        const bool outIsDocument = IsDestination(STDOUT_FILENO, destination);
        const bool errIsDocument = IsDestination(STDERR_FILENO, destination);
        if (outIsDocument) out = errIsDocument ? nullptr : stderr;
        if (errIsDocument) err = outIsDocument ? nullptr : stdout;
    }
};

// One line on the console: whatever the text holds (a name with an escape sequence or a line end
// in it), it neither drives the terminal nor becomes two lines.
void PrintLine(std::FILE* stream, const std::string& line) {
    if (stream == nullptr) return;
    const std::string shown = VisibleControls(line);
    std::fprintf(stream, "%s\n", shown.c_str());
}

// "title: text", as every outcome of the command line is told.
void Tell(std::FILE* stream, const std::string& title, const std::string& text) {
    PrintLine(stream, title + ": " + text);
    if (stream != nullptr) std::fflush(stream);
}

void TellError(const std::string& text) { Tell(stderr, "エラー", text); }

}  // namespace

int RunCommandLine(const std::vector<std::string>& pieces) {
    CatchStopSignals();
    if (pieces.size() < 2) {
        TellError("引数が足りません。");
        return kExitUsage;
    }
    const std::string& source = pieces[0];
    const std::string& destination = pieces[1];
    // Resolved once: a file is the old format's tree file, a folder the tree the one choice of the
    // tree finds there, an archive's content says its format.
    SourceResolution resolution;
    try {
        resolution = ResolveSource(source, std::nullopt);
    } catch (const ExportError& error) {
        TellError(DescribeExportError(error));
        return kExitFailed;
    }
    if (const auto refused = ReportOfResolution(resolution)) {
        Tell(stderr, refused->title, refused->text);
        for (const std::string& candidate : refused->candidates) PrintLine(stderr, candidate);
        std::fflush(stderr);
        return refused->exitStatus;
    }
    const Console console(destination);
    SignalObserver observer;
    const ExportReport report = RunResolvedExport(*resolution.source, destination, &observer);
    {
        const HeldWhileTelling held;
        Tell(report.style == MessageStyle::Information ? console.out : console.err, report.title,
             report.text);
        for (const std::string& candidate : report.candidates) PrintLine(console.err, candidate);
        for (const std::string& warning : report.WarningLines()) PrintLine(console.err, warning);
        if (console.err != nullptr) std::fflush(console.err);
    }
    // One outcome only: a signal that came while the commit held it, or once the outcome was
    // told, is answered by the completed export, not by ending as though it had been stopped.
    if (report.outcome == ExportOutcome::Cancelled && StopSignalReceived() != 0) {
        EndBySignal(StopSignalReceived());
    }
    if (const told_seam::Hook hook = toldHook.load()) hook();
    return report.exitStatus;
}

namespace told_seam {
void SetHook(Hook hook) { toldHook.store(hook); }
}  // namespace told_seam

}  // namespace piko
