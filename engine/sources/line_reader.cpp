#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "export_error.h"
#include "export_types.h"
#include "file_system.h"
#include "memory_pages.h"
#include "thread_exit.h"

namespace piko {

namespace {

// Read at a time; also how much a long line grows between two calls of the hook.
constexpr std::size_t kBlockSize = 256 * 1024;

// The block of the last reader that ended, for the next one: the exports open a reader for every
// item file, and mapping and releasing a fresh block each time costs more than reading a small
// file. Each thread's own, released when the thread ends.
LineReader::Buffer& SpareBlock() {
    thread_local LineReader::Buffer* spare = [] {
        auto* buffer = new LineReader::Buffer;
        ReleaseAtThreadExit([](void* kept) { delete static_cast<LineReader::Buffer*>(kept); },
                            buffer);
        return buffer;
    }();
    return *spare;
}

fs::UniqueFd OpenOrRaise(const std::string& path) {
    fs::OpenedFile file = fs::OpenFile(path);
    if (!file.fd) throw ExportError(ExportError::Operation::ReadSource, path, file.error);
    return std::move(file.fd);
}

}  // namespace

LineReader::Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

LineReader::Buffer& LineReader::Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

bool LineReader::Buffer::Resize(std::size_t capacity) {
    void* mapped = data_ == nullptr ? MapPages(capacity) : ResizePages(data_, capacity_, capacity);
    if (mapped == nullptr) return false;
    data_ = static_cast<char*>(mapped);
    capacity_ = capacity;
    return true;
}

void LineReader::Buffer::Release() {
    if (data_ != nullptr) UnmapPages(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

LineReader::LineReader(const std::string& path) : LineReader(OpenOrRaise(path), path) {}

LineReader::LineReader(fs::UniqueFd fd, std::string path)
    : LineReader(std::make_unique<FileByteSource>(std::move(fd), path), path) {}

LineReader::LineReader(std::unique_ptr<ByteSource> source, std::string path)
    : path_(std::move(path)), source_(std::move(source)), longest_(kLongestLine) {
    buffer_ = std::move(SpareBlock());
}

LineReader::~LineReader() {
    Close();
    if (buffer_.capacity() == kBlockSize && SpareBlock().capacity() == 0) {
        SpareBlock() = std::move(buffer_);
    }
}

void LineReader::Close() { source_.reset(); }

void LineReader::TooLong() {
    throw ExportError(ExportError::Operation::LineTooLong, path_, fs::Error());
}

// Room for one more block behind the unconsumed bytes. A line longer than a block doubles the
// mapping, never much past the longest line; its pages move along, the bytes are not copied.
void LineReader::Grow() {
    const std::size_t doubled = std::max(kBlockSize, buffer_.capacity() * 2);
    const std::size_t capacity =
        std::max(end_ + kBlockSize, std::min(doubled, longest_ + 2 * kBlockSize));
    if (!buffer_.Resize(capacity)) {
        throw ExportError(ExportError::Operation::ReadSource, path_, ENOMEM);
    }
}

// Reads one more block behind the unconsumed bytes; false at the end of the file. `inLine`: every
// byte read belongs to the line being read, which has not ended yet.
bool LineReader::Fill(bool inLine) {
    if (eof_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        consumedBefore_ += begin_;
        begin_ = 0;
    }
    if (buffer_.capacity() - end_ < kBlockSize) Grow();
    const std::size_t n = source_->Read(buffer_.data() + end_, kBlockSize);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    if (hook_ != nullptr) hook_->BlockRead(consumedBefore_ + (inLine ? end_ : begin_));
    return true;
}

bool LineReader::AtEnd() {
    if (begin_ < end_) return false;
    return !source_ || !Fill(false);
}

std::string_view LineReader::ReadLine() {
    std::size_t searched = begin_;
    for (;;) {
        const char* base = buffer_.data();
        const void* cr = std::memchr(base + searched, '\r', end_ - searched);
        if (cr != nullptr) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
            if (at - begin_ > longest_) TooLong();
            // A CR at the end of what has been read may be the first half of CR LF.
            if (at + 1 == end_ && !eof_) {
                const std::size_t offset = at - begin_;
                Fill(false);  // moves the buffer whether or not it finds more
                searched = begin_ + offset;
                continue;
            }
            const std::size_t lineBegin = begin_;
            begin_ = at + 1;
            if (begin_ < end_ && base[begin_] == '\n') ++begin_;
            return std::string_view(base + lineBegin, at - lineBegin);
        }
        // Every byte read so far belongs to the line: one that is already too long is never held
        // whole.
        const std::size_t offset = end_ - begin_;
        if (offset > longest_) TooLong();
        if (!Fill(true)) {
            const std::size_t lineBegin = begin_;
            begin_ = end_;
            return std::string_view(buffer_.data() + lineBegin, end_ - lineBegin);
        }
        searched = begin_ + offset;
    }
}

}  // namespace piko
