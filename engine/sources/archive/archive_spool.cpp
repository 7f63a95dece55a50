/*
 * Stores appended bytes as one continuous run, with the start in memory and whatever exceeds the
 * limit in a temporary file. A position below the length of memory_ lies in memory, and a later
 * one lies in the file at that position less this length. Append fills memory before it writes to
 * the file, and the byte sources from Open read their span through ReadAt, so the spool must
 * outlive them.
 */
#include "archive_spool.h"

#include <algorithm>
#include <cerrno>

#include "export_error.h"
#include "file_system_write.h"
#include "temporary_file.h"

namespace piko {

namespace {

// The most one Read returns, so a large buffer cannot put off the next stop check.
constexpr std::size_t kReadBlock = 256 * 1024;

[[noreturn]] void FailTemporary(const std::string& folder, int err) {
    throw ExportError(ExportError::Operation::ArchiveTemporaryFile, folder, err);
}

// Nothing of it remains after the process, whatever ends it.
TemporaryFile OpenTemporary(const std::string& folder) {
    fs::Error error;
    TemporaryFile file = TemporaryFile::CreatePrivate(folder, error);
    if (!file) FailTemporary(folder, error.number());
    return file;
}

}  // namespace

class SpoolByteSource final : public ByteSource {
  public:
    SpoolByteSource(const ArchiveSpool& spool, SpoolSpan span, ExportRun& run)
        : spool_(spool), span_(span), run_(run) {}

    std::size_t Read(char* buffer, std::size_t size) override {
        // An empty or finished span must end here, because ReadAt takes zero bytes from the file
        // as a failure.
        if (done_ == span_.size) return 0;
        run_.CheckStop();
        const std::uint64_t left = span_.size - done_;
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(left, std::min<std::size_t>(size, kReadBlock)));
        const std::size_t n = spool_.ReadAt(span_.at + done_, buffer, want);
        done_ += n;
        return n;
    }

  private:
    const ArchiveSpool& spool_;
    SpoolSpan span_;
    ExportRun& run_;
    std::uint64_t done_ = 0;
};

void ArchiveSpool::Append(const char* data, std::size_t size) {
    if (size_ < kMemoryLimit) {
        // With 7 MiB kept and 3 MiB coming, 1 MiB fills the memory and 2 MiB go to the file from
        // its offset 0.
        const std::size_t room = static_cast<std::size_t>(kMemoryLimit - size_);
        const std::size_t n = std::min(room, size);
        memory_.append(data, n);
        size_ += n;
        data += n;
        size -= n;
    }
    if (size > 0) WriteFile(data, size);
}

void ArchiveSpool::WriteFile(const char* data, std::size_t size) {
    if (!file_) {
        folder_ = TemporaryFolder();
        file_ = OpenTemporary(folder_);
    }
    // size_ grows only after the write succeeds, so it never counts bytes the file did not take.
    if (const fs::Error error = fs::WriteAllAt(file_.fd(), data, size, size_ - memory_.size())) {
        FailTemporary(folder_, error.number());
    }
    size_ += size;
}

void ArchiveSpool::Truncate(std::uint64_t size) {
    if (size >= size_) return;
    // Memory is cut first so that the subtraction below cannot wrap: cutting to 5 MiB leaves 5 MiB
    // in memory and a file length of 0.
    if (size < memory_.size()) memory_.resize(static_cast<std::size_t>(size));
    if (file_) {
        if (const fs::Error error = fs::Truncate(file_.fd(), size - memory_.size())) {
            FailTemporary(folder_, error.number());
        }
    }
    size_ = size;
}

std::size_t ArchiveSpool::ReadAt(std::uint64_t at, char* buffer, std::size_t size) const {
    if (at < memory_.size()) {
        // A read that crosses from memory into the file returns just the part in memory, and the
        // caller's next read goes on in the file.
        const std::size_t n = std::min<std::size_t>(size, memory_.size() - at);
        memory_.copy(buffer, n, static_cast<std::size_t>(at));
        return n;
    }
    const long n = fs::ReadAt(file_.fd(), buffer, size, at - memory_.size());
    if (n > 0) return static_cast<std::size_t>(n);
    // What was written cannot be shorter now: a failed or short read is the file's fault.
    FailTemporary(folder_, n < 0 ? errno : EIO);
}

std::unique_ptr<ByteSource> ArchiveSpool::Open(SpoolSpan span, ExportRun& run) const {
    return std::make_unique<SpoolByteSource>(*this, span, run);
}

}  // namespace piko
