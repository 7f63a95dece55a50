// The Fennick tree document: the only module that knows its syntax (the header, the block keys,
// the memo's quotation marks, CR LF). One writer owns the one open document of an export and
// buffers what it appends; only Commit puts the complete document in the destination's place, so
// a failed or cancelled export leaves an existing document as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document_sink.h"
#include "file_system.h"

namespace piko {

inline constexpr std::string_view kDocumentHeader = "# Fennick Document 1";

class DocumentWriter final : public DocumentSink, public SourceGuard {
  public:
    // Looks at the destination and refuses, before anything is written, one that must not be
    // replaced (an existing file that cannot be opened for writing). Raises ExportError.
    explicit DocumentWriter(std::string destination);
    // Uncommitted, the new document is discarded: no temporary file remains.
    ~DocumentWriter() override;
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // Begins the new document with the header line and an empty line.
    void StartDocument() override;
    // "[Folder]", "Level=" level, "Name=" name, an empty line.
    void AppendFolderBlock(std::int64_t level, std::string_view name) override;
    // "[Item]", "Title=" title, "URL=" address, "Memo=" and the memo in double quotation marks
    // when the memo is not empty, an empty line.
    void WriteItem(const PageRecord& page) override;
    // Writes what is buffered, makes it durable and puts the document in the destination's place.
    void Commit();

    // The file an export must never read: the document being written, or the existing
    // destination that it will replace.
    bool IsDocument(const fs::Identity& identity) const override;
    // The existing destination's file (after links), when there is one.
    const std::optional<fs::Identity>& existingDestination() const override;

    // The folder takes no new file, so the existing destination is rewritten as the export goes:
    // a reader must then refuse a destination that is one of its sources before anything is
    // written.
    bool writesInPlace() const override;

    const std::string& destination() const override;
    std::uint64_t folders() const;
    std::uint64_t pages() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace piko
