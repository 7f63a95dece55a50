#include "command_line.h"

#include <atomic>
#include <optional>

#include "console.h"
#include "console_text.h"
#include "export_error.h"
#include "export_report.h"
#include "file_system.h"
#include "source_resolution.h"
#include "stop_requests.h"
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
#ifdef _WIN32
           "             found, 128+n stopped (130 Ctrl+C, 149 Ctrl+Break, 143 the console\n"
           "             closed, logoff, shutdown).\n";
#else
           "             found, 128+n stopped by signal n (SIGINT, SIGTERM, SIGHUP, ...).\n";
#endif
}

namespace {

std::atomic<told_seam::Hook> toldHook{nullptr};

class StopRequestObserver : public ExportObserver {
  public:
    bool StopRequested() override { return StopRequestReceived() != 0; }
};

// Whether a console stream is the destination's file itself (`/dev/stdout`, `>> doc.fk`,
// `1<> doc.fk`): a regular file, a pipe or a socket, which the line would become part of. A
// terminal or /dev/null shows both, and stays the console.
bool IsDestination(console::Stream stream, const std::string& destination) {
    const std::optional<fs::Identity> file = console::FileOf(stream);
    if (!file) return false;
    const std::optional<fs::Entry> target = fs::Look(destination);
    return target && target->identity == *file;
}

using Stream = std::optional<console::Stream>;

// Where the console lines go: a stream that is the destination is never written; its lines go
// to the other stream, unless that one is the destination too (nothing then).
struct Console {
    Stream out = console::Stream::Output;
    Stream err = console::Stream::Error;

    explicit Console(const std::string& destination) {
        const bool outIsDocument = IsDestination(console::Stream::Output, destination);
        const bool errIsDocument = IsDestination(console::Stream::Error, destination);
        if (outIsDocument) out = errIsDocument ? Stream() : console::Stream::Error;
        if (errIsDocument) err = outIsDocument ? Stream() : console::Stream::Output;
    }
};

// One line on the console: whatever the text holds (a name with an escape sequence or a line end
// in it), it neither drives the terminal nor becomes two lines.
void PrintLine(Stream stream, const std::string& line) {
    if (!stream) return;
    console::Write(*stream, VisibleControls(line) + "\n");
}

void Flush(Stream stream) {
    if (stream) console::Flush(*stream);
}

// "title: text", as every outcome of the command line is told.
void Tell(Stream stream, const std::string& title, const std::string& text) {
    PrintLine(stream, title + ": " + text);
    Flush(stream);
}

void TellError(const std::string& text) { Tell(console::Stream::Error, "エラー", text); }

}  // namespace

int RunCommandLine(const std::vector<std::string>& pieces) {
    CatchStopRequests();
    // Until the outcome is told, and what the export wrote is removed where it was stopped.
    const UnfinishedWork exporting;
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
        const Stream err = console::Stream::Error;
        Tell(err, refused->title, refused->text);
        for (const std::string& candidate : refused->candidates) PrintLine(err, candidate);
        Flush(err);
        return refused->exitStatus;
    }
    const Console streams(destination);
    StopRequestObserver observer;
    const ExportReport report = RunResolvedExport(*resolution.source, destination, &observer);
    // Once the outcome is decided, the stop requests wait while it is told, so that no line is
    // cut short; one that comes then, or later, is only noted: the status is the outcome's.
    WithStopRequestsHeld([&] {
        Tell(report.style == MessageStyle::Information ? streams.out : streams.err, report.title,
             report.text);
        for (const std::string& candidate : report.candidates) PrintLine(streams.err, candidate);
        for (const std::string& warning : report.WarningLines()) PrintLine(streams.err, warning);
        Flush(streams.err);
    });
    // One outcome only: a request that came while the commit held it, or once the outcome was
    // told, is answered by the completed export, not by ending as though it had been stopped.
    if (report.outcome == ExportOutcome::Cancelled && StopRequestReceived() != 0) {
        EndByStopRequest(StopRequestReceived());
    }
    if (const told_seam::Hook hook = toldHook.load()) hook();
    return report.exitStatus;
}

namespace told_seam {
void SetHook(Hook hook) { toldHook.store(hook); }
}  // namespace told_seam

}  // namespace piko
