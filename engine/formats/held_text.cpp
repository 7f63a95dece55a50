#include "held_text.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "export_error.h"

namespace piko {

namespace {

constexpr std::size_t kBlock = 256 * 1024;

}  // namespace

void HeldText::Fail(int err) const {
    throw ExportError(ExportError::Operation::TemporaryFile, folder_, err);
}

void HeldText::Assign(std::string_view bytes) {
    if (bytes.size() <= kInMemory) {
        memory_.assign(bytes);
        inFile_ = false;
        return;
    }
    memory_.clear();
    if (!file_) {
        folder_ = TemporaryFolder();
        fs::Error error;
        file_ = TemporaryFile::CreatePrivate(folder_, error);
        if (!file_) Fail(error.number());
    }
    // Written from its start: a text that replaces another in the same record reuses the file.
    if (const fs::Error error = fs::WriteAllAt(file_.fd(), bytes.data(), bytes.size(), 0)) {
        Fail(error.number());
    }
    fileSize_ = bytes.size();
    inFile_ = true;
}

// The file goes with the text: nothing of a long text outlasts its record.
void HeldText::Clear() {
    memory_.clear();
    if (file_) file_.Discard(-1);
    inFile_ = false;
    fileSize_ = 0;
}

void HeldText::ReadBack(std::uint64_t at, char* buffer, std::size_t size) const {
    while (size > 0) {
        const long n = fs::ReadAt(file_.fd(), buffer, size, at);
        // What was written cannot be shorter now: a failed or short read is the file's fault.
        if (n <= 0) Fail(n < 0 ? errno : EIO);
        buffer += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
}

void HeldText::WriteTo(ByteSink& sink) const {
    if (!inFile_) {
        sink.Write(memory_);
        return;
    }
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, fileSize_)));
    for (std::uint64_t at = 0; at < fileSize_;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), fileSize_ - at));
        ReadBack(at, block.data(), n);
        sink.Write(std::string_view(block.data(), n));
        at += n;
    }
}

std::string HeldText::Bytes() const {
    if (!inFile_) return memory_;
    std::string bytes(static_cast<std::size_t>(fileSize_), '\0');
    ReadBack(0, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace piko
