// Rewrite: a regular file that cannot be replaced. The complete document is first written into a
// private copy in the temporary folder; at the commit the copy gets a name it can be kept by,
// the destination is checked for room, and the copy is written over the destination under a
// lock on it, so that a second export writing over the same file waits for the first.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "export_error.h"
#include "export_run.h"
#include "file_system_write.h"
#include "output_target.h"

namespace piko {

namespace {

using Operation = ExportError::Operation;

// While another export holds the destination, the lock is asked for again this often.
constexpr int kLockPollMilliseconds = 50;
constexpr std::size_t kRewriteChunk = 256 * 1024;

// A kept copy is meant to be found and opened by the user.
std::string CopyName() { return "piko2fennick-" + RandomLetters(8) + ".fk"; }

class RewriteTarget final : public OutputTarget {
  public:
    explicit RewriteTarget(Destination& destination)
        : path_(destination.path),
          file_(std::move(destination.file)),
          copyFolderPath_(TemporaryFolder()) {
        fs::Opened folder = fs::OpenFolderToWriteIn(copyFolderPath_);
        if (!folder.fd) FailWriting(folder.error.number());
        copyFolder_ = std::move(folder.fd);
        fs::Error error;
        copy_ = TemporaryFile::Create(copyFolder_.get(), 0600, CopyName, error);
        if (!copy_) FailWriting(error.number());
    }
    ~RewriteTarget() override { Unlock(); }

    int fd() const override { return copy_.fd(); }
    void FailWriting(int err) const override {
        throw ExportError(Operation::WriteCopy, copyFolderPath_, err);
    }

    // Two exports writing copies over one file at once would leave bytes of both: each takes the
    // file's lock first, and the second waits (still answering a stop) until the first has
    // written its copy. On a file system that has no locks the copy is written without one.
    void BeforeCommit(ExportRun* run) override {
        bool told = false;
        for (fs::Error error = fs::TryLock(file_.get()); error; error = fs::TryLock(file_.get())) {
            if (error.number() != EWOULDBLOCK) return;
            if (!told) CallCommitHook(CommitStep::Waiting);
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kLockPollMilliseconds));
            if (run != nullptr) run->CheckStop();
        }
        locked_ = true;
    }

    void Commit(std::uint64_t written) override {
        if (const fs::Error error = fs::Sync(copy_.fd())) FailWriting(error.number());
        NameCopy();
        CallCommitHook(CommitStep::Placing);
        MakeRoomInDestination(written);
        WriteOverDestination(written);
        Unlock();
        // Closed as well, since a file removed on Windows goes only with its last handle.
        copy_.Discard(copyFolder_.get());
    }

    void Discard() override {
        if (!copyKept_) copy_.Discard(copyFolder_.get());
    }

  private:
    [[noreturn]] void Fail(int err) const {
        throw ExportError(Operation::AppendDocument, path_, err);
    }

    void Unlock() {
        if (locked_) fs::Unlock(file_.get());
        locked_ = false;
    }

    // Before a byte of the destination changes, the copy has a name it can be kept by.
    void NameCopy() {
        if (const fs::Error error = copy_.Name(copyFolder_.get(), CopyName)) {
            FailWriting(error.number());
        }
        const fs::Error synced = fs::Sync(copyFolder_.get());
        if (synced && synced.number() != EBADF) FailWriting(synced.number());
    }

    // A limit or a disk that cannot take the whole document fails here, while the old document
    // is still whole.
    void MakeRoomInDestination(std::uint64_t written) const {
        if (const auto limit = fs::FileSizeLimit(); limit && written > *limit) Fail(EFBIG);
        if (const fs::Error error = fs::Reserve(file_.get(), written)) Fail(error.number());
    }

    // From the copy, over the destination's bytes, then cut to the document's length. A failure
    // before the first byte has changed leaves the old document; after it, the destination is
    // incomplete and the copy is kept.
    void WriteOverDestination(std::uint64_t written) {
        std::vector<char> chunk(kRewriteChunk);
        bool touched = false;
        for (std::uint64_t at = 0; at < written;) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), written - at));
            const long got = fs::ReadAt(copy_.fd(), chunk.data(), want, at);
            if (got <= 0) FailRewrite(touched, got < 0 ? errno : EIO);
            const auto size = static_cast<std::size_t>(got);
            for (std::size_t done = 0; done < size;) {
                const long n =
                    fs::WriteSomeAt(file_.get(), chunk.data() + done, size - done, at + done);
                if (n <= 0) FailRewrite(touched, n < 0 ? static_cast<int>(-n) : EIO);
                if (!touched) CallCommitHook(CommitStep::Rewriting);
                touched = true;
                done += static_cast<std::size_t>(n);
            }
            at += size;
        }
        if (const fs::Error error = fs::Truncate(file_.get(), written)) {
            FailRewrite(touched, error.number());
        }
        if (const fs::Error error = fs::Sync(file_.get())) FailRewrite(true, error.number());
    }

    [[noreturn]] void FailRewrite(bool touched, int err) {
        if (!touched) Fail(err);
        copyKept_ = true;
        throw ExportError(Operation::RewriteIncomplete, path_, err,
                          fs::InFolder(copyFolderPath_, copy_.name()));
    }

    std::string path_;
    fs::UniqueFd file_;  // the destination's file
    std::string copyFolderPath_;
    fs::UniqueFd copyFolder_;
    TemporaryFile copy_;
    bool locked_ = false;
    bool copyKept_ = false;
};

}  // namespace

std::unique_ptr<OutputTarget> MakeRewriteTarget(Destination& destination) {
    return std::make_unique<RewriteTarget>(destination);
}

}  // namespace piko
