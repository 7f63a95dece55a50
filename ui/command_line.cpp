#include "command_line.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "archive_export.h"
#include "console_text.h"
#include "export_error.h"
#include "export_report.h"
#include "file_probes.h"
#include "file_system.h"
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
           "Exit status: 0 exported, 1 the export failed, 2 too few arguments or source not "
           "found.\n";
}

namespace {

// A signal that asks the export to stop; the program then ends by that same signal.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void AskToStop(int signal) { stopSignal = signal; }

// For as long as an export runs: a stop signal ends it cleanly (its temporary file removed, the
// destination as it was) instead of killing the program mid-write. No SA_RESTART, so that a
// blocking read or write returns and the export sees the request soon. During the commit the
// engine holds every signal, so one that comes then finds the document already in place.
class StopSignals {
  public:
    StopSignals() {
        struct sigaction action {};
        action.sa_handler = AskToStop;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            ::sigaction(kStopSignals[i], &action, &previous_[i]);
        }
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            ::sigaction(kStopSignals[i], &previous_[i], nullptr);
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction previous_[std::size(kStopSignals)]{};
};

// Once the outcome is decided, a stop signal changes nothing: held while the outcome is told,
// then dropped, and the signal mask is as it was before.
class LateSignals {
  public:
    void Hold() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kStopSignals) sigaddset(&held, signal);
        held_ = ::sigprocmask(SIG_BLOCK, &held, &previous_) == 0;
    }
    ~LateSignals() {
        if (!held_) return;
        sigset_t pending;
        sigpending(&pending);
        for (const int signal : kStopSignals) {
            if (sigismember(&pending, signal) != 1) continue;
            // Ignoring a pending signal discards it.
            struct sigaction ignore {};
            struct sigaction previous {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(signal, &ignore, &previous);
            ::sigaction(signal, &previous, nullptr);
        }
        ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }

  private:
    bool held_ = false;
    sigset_t previous_{};
};

class SignalObserver : public ExportObserver {
  public:
    bool StopRequested() override { return stopSignal != 0; }
};

// One line on the console: whatever the text holds (a name with an escape sequence or a line end
// in it), it neither drives the terminal nor becomes two lines.
void PrintLine(std::FILE* stream, const std::string& line) {
    const std::string shown = VisibleControls(line);
    std::fprintf(stream, "%s\n", shown.c_str());
}

// "title: text", as every outcome of the command line is told.
void Tell(std::FILE* stream, const std::string& title, const std::string& text) {
    PrintLine(stream, title + ": " + text);
    std::fflush(stream);
}

void TellError(const std::string& text) { Tell(stderr, "エラー", text); }

// An archive, or a path inside one, whose archive file is not hidden (as any other source).
bool IsArchiveSource(const std::string& source) {
    const auto archive = FindArchive(source);
    if (!archive) return false;
    const std::size_t slash = archive->archive.rfind('/');
    return archive->archive[slash == std::string::npos ? 0 : slash + 1] != '.';
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& pieces) {
    if (pieces.size() < 2) {
        TellError("引数が足りません。");
        return kExitUsage;
    }
    const std::string& source = pieces[0];
    const std::string& destination = pieces[1];
    std::optional<SourceKind> kind = SourceKind::Old;
    if (IsArchiveSource(source)) {
        kind.reset();  // the archive's content says the format
    } else if (!ExistsAsFile(source)) {
        if (!ExistsAsFolder(source)) {
            const auto entry = fs::Look(source);
            if (entry && entry->kind == fs::Kind::Other) {
                // A pipe or a device: there, but nothing the export can read as its source.
                const ExportError error(ExportError::Operation::SourceNotAFile, source, 0);
                TellError(DescribeExportError(error));
                return kExitUsage;
            }
            TellError("指定されたファイルまたはフォルダが見つかりません。");
            return kExitUsage;
        }
        kind = SourceKind::New;
    }
    ExportReport report;
    LateSignals late;
    stopSignal = 0;
    {
        StopSignals signals;
        SignalObserver observer;
        report = RunExport(kind, source, destination, &observer);
        late.Hold();
    }
    Tell(report.style == MessageStyle::Information ? stdout : stderr, report.title, report.text);
    for (const std::string& candidate : report.candidates) PrintLine(stderr, candidate);
    for (const std::string& warning : report.WarningLines()) PrintLine(stderr, warning);
    std::fflush(stderr);
    // One outcome only: a signal that came while the commit held it is answered by the
    // completed export, not by ending as though it had been stopped.
    if (stopSignal != 0 && report.outcome == ExportOutcome::Cancelled) EndBySignal(stopSignal);
    return report.exitStatus;
}

}  // namespace piko
