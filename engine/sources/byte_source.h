// Where a line reader's bytes come from: a file on disk, or an entry of an archive. A reader of
// PIKO text never needs to know which.
#pragma once

#include <cstddef>
#include <string>

#include "file_system.h"

namespace piko {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `buffer`: how many, 0 only at the end of the data. Raises
    // ExportError (ReadSource) when the data cannot be read; a read error is never the end.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// The bytes of an open file, read to its end; `path` names it in messages.
class FileByteSource final : public ByteSource {
  public:
    FileByteSource(fs::UniqueFd fd, std::string path);
    std::size_t Read(char* buffer, std::size_t size) override;

  private:
    fs::UniqueFd fd_;
    std::string path_;
};

}  // namespace piko
