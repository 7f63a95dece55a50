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

#include "file_system.h"

namespace piko {

inline constexpr std::string_view kDocumentHeader = "# Fennick Document 1";

// One page as a reader found it, with no document syntax: the texts are bytes as they stood.
struct PageRecord {
    std::string_view title;
    std::string_view address;
    std::string_view memo;  // empty: the block gets no memo line
};

class DocumentWriter {
  public:
    // Looks at the destination and refuses, before anything is written, one that must not be
    // replaced (an existing file that cannot be opened for writing). Raises ExportError.
    explicit DocumentWriter(std::string destination);
    // Uncommitted, the new document is discarded: no temporary file remains.
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // Begins the new document with the header line and an empty line.
    void StartDocument();
    // "[Folder]", "Level=" level, "Name=" name, an empty line.
    void AppendFolderBlock(std::int64_t level, std::string_view name);
    // "[Item]", "Title=" title, "URL=" address, "Memo=" and the memo in double quotation marks
    // when the memo is not empty, an empty line.
    void WriteItem(const PageRecord& page);
    // Writes what is buffered, makes it durable and puts the document in the destination's place.
    void Commit();

    // The file an export must never read: the document being written, or the existing
    // destination that it will replace.
    bool IsDocument(const fs::Identity& identity) const;
    // The existing destination's file (after links), when there is one.
    const std::optional<fs::Identity>& existingDestination() const;

    // The folder takes no new file, so the existing destination is rewritten as the export goes:
    // a reader must then refuse a destination that is one of its sources before anything is
    // written.
    bool writesInPlace() const;

    const std::string& destination() const;
    std::uint64_t folders() const;
    std::uint64_t pages() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace piko
