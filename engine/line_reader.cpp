#include "line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "export_error.h"
#include "file_system.h"

namespace piko {

namespace {
constexpr std::size_t kBlockSize = 256 * 1024;

// The block of the last reader that ended, for the next one: the exports open a reader for every
// item file, and allocating and releasing a fresh block each time costs more than reading a
// small file.
thread_local std::unique_ptr<char[]> spareBlock;
}  // namespace

namespace {

fs::UniqueFd OpenOrRaise(const std::string& path) {
    const int fd = fs::OpenForReading(path);
    if (fd < 0) {
        // Minus kNotRegularFile would read as EPERM, a refusal that did not happen.
        const int err = fd == fs::kNotRegularFile ? fs::kNotRegularFile : -fd;
        throw ExportError(ExportError::Operation::ReadSource, path, err);
    }
    return fs::UniqueFd(fd);
}

}  // namespace

LineReader::LineReader(const std::string& path) : LineReader(OpenOrRaise(path), path) {}

LineReader::LineReader(fs::UniqueFd fd, std::string path)
    : LineReader(std::make_unique<FileByteSource>(std::move(fd), path), path) {}

LineReader::LineReader(std::unique_ptr<ByteSource> source, std::string path)
    : path_(std::move(path)), source_(std::move(source)) {
    if (spareBlock) {
        buffer_ = std::move(spareBlock);
        capacity_ = kBlockSize;
    }
}

LineReader::~LineReader() {
    Close();
    if (capacity_ == kBlockSize && !spareBlock) spareBlock = std::move(buffer_);
}

void LineReader::Close() { source_.reset(); }

// Reads one more block behind the unconsumed bytes; false at the end of the file.
bool LineReader::Fill() {
    if (eof_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        consumedBefore_ += begin_;
        begin_ = 0;
    }
    if (capacity_ - end_ < kBlockSize) {
        // Grows only for a line longer than a block; the unconsumed bytes move along.
        const std::size_t capacity = std::max(kBlockSize, capacity_ * 2);
        auto grown = std::unique_ptr<char[]>(new char[capacity]);
        if (end_ > 0) std::memcpy(grown.get(), buffer_.get(), end_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    const std::size_t n = source_->Read(buffer_.get() + end_, capacity_ - end_);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

bool LineReader::AtEnd() {
    if (begin_ < end_) return false;
    return !source_ || !Fill();
}

std::string_view LineReader::ReadLine() {
    std::size_t searched = begin_;
    for (;;) {
        const char* base = buffer_.get();
        const void* cr = std::memchr(base + searched, '\r', end_ - searched);
        if (cr != nullptr) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
            // A CR at the end of what has been read may be the first half of CR LF.
            if (at + 1 == end_ && !eof_) {
                const std::size_t offset = at - begin_;
                Fill();  // moves the buffer whether or not it finds more
                searched = begin_ + offset;
                continue;
            }
            const std::size_t lineBegin = begin_;
            begin_ = at + 1;
            if (begin_ < end_ && base[begin_] == '\n') ++begin_;
            return std::string_view(base + lineBegin, at - lineBegin);
        }
        const std::size_t offset = end_ - begin_;
        if (!Fill()) {
            const std::size_t lineBegin = begin_;
            begin_ = end_;
            return std::string_view(buffer_.get() + lineBegin, end_ - lineBegin);
        }
        searched = begin_ + offset;
    }
}

}  // namespace piko
