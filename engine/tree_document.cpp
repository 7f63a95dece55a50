#include "tree_document.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "export_error.h"

namespace piko {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kFlushSize = 256 * 1024;

using Operation = ExportError::Operation;

void AppendLine(std::string& out, std::string_view line) {
    out.append(line);
    out.append(kLineEnd);
}

int OpenDocument(const std::string& path, int flags, Operation operation) {
    // O_NONBLOCK: a FIFO that nothing reads fails at once (ENXIO) instead of holding the export
    // for ever. A regular file ignores the flag; a full pipe is waited for (TryWrite).
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) throw ExportError(operation, path, errno);
    return fd;
}

// One write; a pipe or terminal that cannot take more yet is waited for. -1 with errno on failure.
ssize_t TryWrite(int fd, std::string_view bytes) {
    for (;;) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return -1;
    }
}

void WriteAll(int fd, std::string_view bytes, const std::string& path, Operation operation) {
    while (!bytes.empty()) {
        const ssize_t n = TryWrite(fd, bytes);
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw ExportError(operation, path, err);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void CloseDocument(int fd, const std::string& path, Operation operation) {
    if (::close(fd) != 0 && errno != EINTR) throw ExportError(operation, path, errno);
}

// One whole write call: open, write, close.
void WriteOnce(const std::string& path, int flags, std::string_view bytes, Operation operation) {
    const int fd = OpenDocument(path, flags, operation);
    WriteAll(fd, bytes, path, operation);
    CloseDocument(fd, path, operation);
}

}  // namespace

void StartDocument(const std::string& documentPath) {
    std::string text;
    AppendLine(text, kDocumentHeader);
    AppendLine(text, "");
    WriteOnce(documentPath, O_CREAT | O_TRUNC, text, Operation::CreateDocument);
}

void AppendFolderBlock(const std::string& documentPath, std::int64_t level, std::string_view name) {
    std::string text;
    AppendLine(text, "[Folder]");
    AppendLine(text, "Level=" + std::to_string(level));
    text.append("Name=");
    AppendLine(text, name);
    AppendLine(text, "");
    // No O_CREAT: the document exists from StartDocument on, and a document that has vanished
    // meanwhile is a failure to tell, not a file to begin again.
    WriteOnce(documentPath, O_APPEND, text, Operation::AppendDocument);
}

ItemBlockWriter::ItemBlockWriter(const std::string& documentPath)
    : path_(documentPath), fd_(OpenDocument(documentPath, O_APPEND, Operation::AppendDocument)) {}

ItemBlockWriter::~ItemBlockWriter() {
    // Only reached without Close() when an error is already on its way up (a source file that
    // could not be read): the items written so far stay in the document, as unbuffered writes
    // would have left them; nothing is rolled back. A failure here adds nothing to that error.
    if (fd_ < 0) return;
    std::string_view rest = pending_;
    while (!rest.empty()) {
        const ssize_t n = TryWrite(fd_, rest);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd_);
}

void ItemBlockWriter::WriteItem(std::string_view titleLine, std::string_view urlLine,
                                std::string_view memoLine) {
    AppendLine(pending_, "[Item]");
    AppendLine(pending_, titleLine);
    AppendLine(pending_, urlLine);
    if (!memoLine.empty()) AppendLine(pending_, memoLine);
    AppendLine(pending_, "");
    if (pending_.size() >= kFlushSize) Flush();
}

void ItemBlockWriter::Flush() {
    const int fd = fd_;
    fd_ = -1;  // WriteAll closes it on failure
    WriteAll(fd, pending_, path_, Operation::AppendDocument);
    fd_ = fd;
    pending_.clear();
}

void ItemBlockWriter::Close() {
    if (fd_ < 0) return;
    Flush();
    const int fd = fd_;
    fd_ = -1;
    CloseDocument(fd, path_, Operation::AppendDocument);
}

}  // namespace piko
