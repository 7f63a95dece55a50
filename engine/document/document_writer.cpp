#include "document_writer.h"

#include <charconv>

namespace piko {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Large enough that the sink's cost per call does not show; a block is always whole before the
// buffer is handed on, so a block may take the buffer a little past this.
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

DocumentWriter::DocumentWriter(ByteSink& out) : out_(out) { buffer_.reserve(kBufferSize + 4096); }

void DocumentWriter::StartDocument() {
    buffer_.append(kDocumentHeader).append(kLineEnd).append(kLineEnd);
}

void DocumentWriter::AppendFolderBlock(std::int64_t level, std::string_view name) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, level).ptr;
    buffer_.append("[Folder]\r\nLevel=").append(digits, end).append(kLineEnd).append("Name=");
    Put(name);
    buffer_.append(kLineEnd).append(kLineEnd);
    ++folders_;
    FlushWhenFull();
}

void DocumentWriter::WriteItem(const PageRecord& page) {
    buffer_.append("[Item]\r\nTitle=");
    Put(page.title, page.longTitle);
    buffer_.append(kLineEnd).append("URL=");
    Put(page.address, page.longAddress);
    buffer_.append(kLineEnd);
    if (!page.memo.empty()) {
        buffer_.append("Memo=\"");
        Put(page.memo);
        buffer_.append("\"\r\n");
    }
    buffer_.append(kLineEnd);
    ++pages_;
    FlushWhenFull();
}

void DocumentWriter::Flush() {
    if (buffer_.empty()) return;
    out_.Write(buffer_);
    buffer_.clear();
}

// A value longer than the buffer goes to the sink straight behind what is buffered: a title or a
// name of any length is never held a second time.
void DocumentWriter::Put(std::string_view value) {
    if (value.size() < kBufferSize) {
        buffer_.append(value);
        return;
    }
    Flush();
    out_.Write(value);
}

void DocumentWriter::Put(std::string_view value, const LongText* longValue) {
    if (longValue == nullptr) {
        Put(value);
        return;
    }
    Flush();
    longValue->WriteTo(out_);
}

void DocumentWriter::FlushWhenFull() {
    if (buffer_.size() >= kBufferSize) Flush();
}

}  // namespace piko
