// What a reader of PIKO data sees of the document it fills: the blocks it hands on, as plain
// records, and a check that a file it is about to read is not the document itself. The syntax
// and the file behind them are not the readers' business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "file_system.h"

namespace piko {

// A text a reader holds outside memory (too long to keep there while its page is read), handed
// on in pieces.
class LongText {
  public:
    virtual ~LongText() = default;
    // Raises ExportError when the text cannot be read back, or the sink's own errors.
    virtual void WriteTo(ByteSink& sink) const = 0;
};

// One page as a reader found it, with no document syntax: the texts are bytes as they stood.
struct PageRecord {
    std::string_view title;
    std::string_view address;
    std::string_view memo;  // empty: the block gets no memo line
    // When set, the title or address is this text, and its view above is empty.
    const LongText* longTitle = nullptr;
    const LongText* longAddress = nullptr;
};

// Receives the document's content in order: once the start, then each folder followed by its
// pages.
class DocumentSink {
  public:
    virtual ~DocumentSink() = default;
    virtual void StartDocument() = 0;
    virtual void AppendFolderBlock(std::int64_t level, std::string_view name) = 0;
    virtual void WriteItem(const PageRecord& page) = 0;
};

// Tells a reader which files it must never read: the document being written, and the existing
// destination that it will replace.
class SourceGuard {
  public:
    virtual ~SourceGuard() = default;
    virtual bool IsDocument(const fs::Identity& identity) const = 0;
    // The existing destination's file, when there is one (lets a scan rule out most entries by
    // their inode alone).
    virtual const std::optional<fs::Identity>& existingDestination() const = 0;
    // The destination, as given, for messages.
    virtual const std::string& destination() const = 0;
};

}  // namespace piko
