/*
 * Carries the document's bytes to the destination through one target object. The constructor opens
 * the destination, has a mode decided from what it finds and builds the matching target; Write
 * feeds that target's descriptor and counts the bytes, and Commit hands the count over. A flag set
 * at the end of Commit tells the destructor whether to discard the work.
 */
#include "output_file.h"

#include <atomic>
#include <cerrno>

#include "export_error.h"
#include "export_run.h"
#include "file_system_write.h"
#include "output_target.h"
#include "signal_hold.h"

namespace piko {

namespace {

using Operation = ExportError::Operation;

// While a pipe or terminal takes nothing, a stop is looked for this often.
constexpr int kStopPollMilliseconds = 50;

std::atomic<commit_seam::Hook> commitHook{nullptr};

}  // namespace

void CallCommitHook(CommitStep step) {
    // One load serves both the test and the call, so a hook unset on another thread in between
    // cannot become a null call.
    if (const commit_seam::Hook hook = commitHook.load()) hook(step);
}

struct OutputFile::State {
    std::string destination;
    ExportRun* run = nullptr;
    OutputMode mode = OutputMode::Direct;
    std::unique_ptr<OutputTarget> target;
    std::optional<fs::Identity> existingIdentity;
    fs::Identity own;
    std::uint64_t written = 0;
    bool committed = false;

    void CheckStop() const {
        if (run != nullptr) run->CheckStop();
    }
};

OutputFile::OutputFile(std::string destination, ExportRun* run)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.destination = std::move(destination);
    s.run = run;
    // The system reads a path only up to a NUL: "a\0b" would open "a".
    if (s.destination.empty() || s.destination.find('\0') != std::string::npos) {
        throw ExportError(Operation::CreateDocument, s.destination, ENOENT);
    }
    // A name ending in a separator can only be a folder.
    if (fs::IsSeparator(s.destination.back())) {
        throw ExportError(Operation::CreateDocument, s.destination, EISDIR);
    }
    Destination facts = OpenDestination(s.destination);
    if (facts.existing) s.existingIdentity = facts.existing->identity;
    Decision decision = DecideMode(facts);
    s.mode = decision.mode;
    switch (decision.mode) {
        case OutputMode::Replace:
            s.target = MakeReplaceTarget(facts, std::move(decision.replacement));
            break;
        case OutputMode::Rewrite:
            s.target = MakeRewriteTarget(facts);
            break;
        case OutputMode::Direct:
            s.target = MakeDirectTarget(facts);
            break;
    }
    const auto own = fs::StatusOfOpen(s.target->fd());
    if (!own) {
        // Saved before Discard, whose own calls may overwrite errno. The discard is done here
        // because a constructor that throws gets no destructor call.
        const int err = errno;
        s.target->Discard();
        throw ExportError(Operation::CreateDocument, s.destination, err);
    }
    s.own = own->identity;
}

OutputFile::~OutputFile() {
    if (!state_->committed) state_->target->Discard();
}

void OutputFile::Write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty()) {
        // A write may take only part: with 4 of 10 bytes taken, 6 stay for the next round and the
        // count grows by 4.
        const long n = fs::WriteSome(s.target->fd(), bytes);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            s.written += static_cast<std::uint64_t>(n);
        } else if (n == -EAGAIN) {
            // A pipe or terminal that takes nothing now: waited for, a stop seen meanwhile.
            fs::WaitWritable(s.target->fd(), kStopPollMilliseconds);
            s.CheckStop();
        } else {
            s.target->FailWriting(static_cast<int>(-n));
        }
    }
}

void OutputFile::Commit() {
    State& s = *state_;
    CallCommitHook(CommitStep::Starting);
    // Comes before the signals are held because it may wait, and a stop must still get through.
    s.target->BeforeCommit(s.run);
    const SignalHold held;
    CallCommitHook(CommitStep::Held);
    s.CheckStop();
    s.target->Commit(s.written);
    // Not reached when the target's commit throws, so the destructor then still discards.
    s.committed = true;
}

OutputMode OutputFile::mode() const { return state_->mode; }

bool OutputFile::IsDocument(const fs::Identity& identity) const {
    // Under Replace the bytes go into a new file, so the old file's identity has to be compared as
    // well.
    return identity == state_->own ||
           (state_->existingIdentity && identity == *state_->existingIdentity);
}

const std::optional<fs::Identity>& OutputFile::existingDestination() const {
    return state_->existingIdentity;
}

const std::string& OutputFile::destination() const { return state_->destination; }

namespace commit_seam {
void SetHook(Hook hook) { commitHook.store(hook); }
}  // namespace commit_seam

}  // namespace piko
