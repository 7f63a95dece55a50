// Reads a PIKO text file one line at a time, in large blocks. A line ends at CR LF or at a CR
// that is not followed by LF; a lone LF is part of the line. Lines are the file's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "file_system.h"

namespace piko {

class LineReader {
  public:
    // Opens the file; raises ExportError (ReadSource) when it cannot be opened.
    explicit LineReader(const std::string& path);
    // Takes over a descriptor already open on the file; `path` names it in messages.
    LineReader(fs::UniqueFd fd, std::string path);
    // Reads from any source of bytes; `path` names it in messages.
    LineReader(std::unique_ptr<ByteSource> source, std::string path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True when every byte of the file has been consumed.
    bool AtEnd();
    // The next line without its line end; valid until the next call. Raises ExportError when
    // the file cannot be read.
    std::string_view ReadLine();
    void Close();

    const std::string& path() const { return path_; }
    // Bytes of the file consumed so far, line ends included.
    std::uint64_t consumed() const { return consumedBefore_ + begin_; }

  private:
    bool Fill();

    std::string path_;
    std::unique_ptr<ByteSource> source_;
    bool eof_ = false;
    std::unique_ptr<char[]> buffer_;  // left uninitialised: only what read() fills is looked at
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;             // first unconsumed byte
    std::size_t end_ = 0;               // one past the last byte read
    std::uint64_t consumedBefore_ = 0;  // bytes consumed and moved out of the buffer
};

}  // namespace piko
