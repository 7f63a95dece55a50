// A text of a record, held until the record is complete: in memory while it is short, beyond
// that in a private temporary file, so that a page of several long texts holds none of them in
// memory; the line being read is then the only long thing there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document_sink.h"
#include "temporary_file.h"

namespace piko {

class HeldText final : public LongText {
  public:
    // Longer texts go to the file.
    static constexpr std::size_t kInMemory = 1024 * 1024;

    HeldText() = default;
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;

    // Raises ExportError (TemporaryFile) when a long text cannot be written to the file.
    void Assign(std::string_view bytes);
    // Also closes the file, which vanishes then.
    void Clear();
    std::uint64_t size() const { return inFile_ ? fileSize_ : memory_.size(); }
    // Whether the text is in the file; inMemory() is empty then.
    bool inFile() const { return inFile_; }
    std::string_view inMemory() const { return memory_; }

    // The text in pieces of a block (only for one in the file). Raises ExportError.
    void WriteTo(ByteSink& sink) const override;
    // The whole text at once, wherever it is.
    std::string Bytes() const;

  private:
    void ReadBack(std::uint64_t at, char* buffer, std::size_t size) const;
    [[noreturn]] void Fail(int err) const;

    std::string memory_;
    TemporaryFile file_;
    std::string folder_;  // of the file, for messages
    std::uint64_t fileSize_ = 0;
    bool inFile_ = false;
};

}  // namespace piko
