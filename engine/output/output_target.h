// The mechanics of each way of writing the document's file (the mode decided in output_mode.h):
// where the bytes go while the export runs, how the commit makes them the destination, and how
// an uncommitted document is discarded. Only output_file.cpp uses them.
#pragma once

#include <cstdint>
#include <memory>

#include "output_file.h"
#include "output_mode.h"

namespace piko {

class OutputTarget {
  public:
    virtual ~OutputTarget() = default;

    // The descriptor the document's bytes are written to.
    virtual int fd() const = 0;
    // Raises the error a failed write of the document is told as.
    [[noreturn]] virtual void FailWriting(int err) const = 0;
    // Before the signals are held: may wait, asking `run` (when given) whether to stop.
    virtual void BeforeCommit(ExportRun* run) { (void)run; }
    // Makes the `written` bytes the destination; the signals are held. Raises ExportError.
    virtual void Commit(std::uint64_t written) = 0;
    // Uncommitted: nothing of the new document remains.
    virtual void Discard() = 0;
};

// Into `replacement` beside the destination, renamed over it at the commit.
std::unique_ptr<OutputTarget> MakeReplaceTarget(Destination& destination,
                                                TemporaryFile replacement);
// Into a private copy in the temporary folder, written over the destination at the commit.
// Raises ExportError (WriteCopy) when the copy cannot be made.
std::unique_ptr<OutputTarget> MakeRewriteTarget(Destination& destination);
// Straight into the destination as the export goes.
std::unique_ptr<OutputTarget> MakeDirectTarget(Destination& destination);

// Calls the commit hook that tests may set (commit_seam).
void CallCommitHook(CommitStep step);

}  // namespace piko
