// The Fennick tree document's syntax, and nothing else: the header, the block keys, the memo's
// quotation marks, CR LF. The writer composes blocks into a buffer and hands it to a byte sink
// in large pieces; where the bytes end up, and when they become the document, is the sink's
// business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "document_sink.h"

namespace piko {

inline constexpr std::string_view kDocumentHeader = "# Fennick Document 1";

class DocumentWriter final : public DocumentSink {
  public:
    // `out` must outlive the writer.
    explicit DocumentWriter(ByteSink& out);
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // The header line and an empty line.
    void StartDocument() override;
    // "[Folder]", "Level=" level, "Name=" name, an empty line.
    void AppendFolderBlock(std::int64_t level, std::string_view name) override;
    // "[Item]", "Title=" title, "URL=" address, "Memo=" and the memo in double quotation marks
    // when the memo is not empty, an empty line.
    void WriteItem(const PageRecord& page) override;
    // Hands everything still buffered to the sink; the document is then complete there.
    void Flush();

    std::uint64_t folders() const { return folders_; }
    std::uint64_t pages() const { return pages_; }

  private:
    void Put(std::string_view value);
    void Put(std::string_view value, const LongText* longValue);
    void FlushWhenFull();

    ByteSink& out_;
    std::string buffer_;
    std::uint64_t folders_ = 0;
    std::uint64_t pages_ = 0;
};

}  // namespace piko
