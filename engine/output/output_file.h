// The document's file on disk: where the bytes of the new document go while the export runs,
// and the one step that makes them the destination. Until that step the destination is as it
// was, and a file that is not committed leaves nothing behind; the destination itself is never
// read.
//
// The destination is opened once, as the kernel finds it for this user (links followed, with
// the kernel's protections of links in shared folders), and the opened file says what it is. How
// it will be written is decided then, before the export writes anything:
//
// - Replace: a regular file, or no file yet, in a folder that takes a new file and lets it be
//   renamed over the old one with the old one's owner, group, permissions, ACLs and extended
//   attributes. The new document is written into an unnamed file in that folder (a named one
//   where the file system has no unnamed files) and renamed into place when complete.
// - Rewrite: a regular file that cannot be replaced so (a folder that takes no new file, a sticky
//   folder of another user, a file mounted on its own, attributes this user cannot give a new
//   file, a file that has no name any more). The complete document is first written into a copy
//   in the temporary folder ($TMPDIR, else /tmp), and only then written over the destination,
//   under a lock on it: a second export writing over the same file waits for the first.
// - Direct: not a regular file (a pipe, a terminal, /dev/null): written as the export goes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "document_sink.h"
#include "file_system.h"
#include "output_mode.h"

namespace piko {

class ExportRun;

// The moments of a commit, in order, at which the commit hook is called.
enum class CommitStep {
    Starting,   // before the commit holds the signals
    Waiting,    // Rewrite: another export is writing over the destination; waited for
    Held,       // signals held, before the last question whether to stop
    Placing,    // the complete document is durable; next it is put in place
    Rewriting,  // Rewrite: the first part of the copy has been written over the destination
};

class OutputFile final : public ByteSink, public SourceGuard {
  public:
    // Raises ExportError when the destination cannot be written (nothing has changed then).
    // `run`, when given, is asked whether to stop while a write waits for a pipe or terminal.
    explicit OutputFile(std::string destination, ExportRun* run = nullptr);
    // Uncommitted, the new document is discarded.
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Raises ExportError, or ExportCancelled from `run`.
    void Write(std::string_view bytes) override;

    // Makes the written bytes the destination, as one step: every signal of the calling thread
    // waits until it has ended, and `run` is asked one last time whether to stop once they are
    // held, so that a stop either comes before the commit (nothing changes) or after it (the
    // document is in place). Raises ExportError; the destination then still holds the old
    // document, except after RewriteIncomplete, whose error names the complete copy it kept.
    void Commit();

    OutputMode mode() const;

    bool IsDocument(const fs::Identity& identity) const override;
    const std::optional<fs::Identity>& existingDestination() const override;
    const std::string& destination() const override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// For tests: a function called at each step of every commit (nothing when unset), to pause or
// raise a signal at an exact point. Not for the program's own use.
namespace commit_seam {
using Hook = void (*)(CommitStep);
void SetHook(Hook hook);
}  // namespace commit_seam

}  // namespace piko
