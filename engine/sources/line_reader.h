// Reads a PIKO text file one line at a time, in large blocks. A line ends at CR LF or at a CR
// that is not followed by LF; a lone LF is part of the line. Lines are the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "file_system.h"
#include "read_hook.h"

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

    // Told after every block read (none: nobody is told); the hook must outlive the reading.
    void SetHook(ReadHook* hook) { hook_ = hook; }
    // A line longer than this many bytes raises ExportError (LineTooLong) before it is held
    // whole; kLongestLine unless set.
    void SetLongestLine(std::size_t bytes) { longest_ = bytes; }

    // True when every byte of the file has been consumed.
    bool AtEnd();
    // The next line without its line end; valid until the next call. Raises ExportError when
    // the file cannot be read or the line is too long, ExportError's ReadSource with ENOMEM when
    // there is no memory to hold it.
    std::string_view ReadLine();
    void Close();

    const std::string& path() const { return path_; }
    // Bytes of the file consumed so far, line ends included.
    std::uint64_t consumed() const { return consumedBefore_ + begin_; }

    // Memory the system maps for the reader's bytes: it grows by moving pages where the system
    // can (Linux), not by copying the bytes, and takes memory only for the pages read into.
    class Buffer {
      public:
        Buffer() = default;
        ~Buffer() { Release(); }
        Buffer(Buffer&& other) noexcept;
        Buffer& operator=(Buffer&& other) noexcept;

        // False when the system has no memory for it; the bytes held stay as they were.
        bool Resize(std::size_t capacity);
        void Release();
        char* data() const { return data_; }
        std::size_t capacity() const { return capacity_; }

      private:
        char* data_ = nullptr;
        std::size_t capacity_ = 0;
    };

  private:
    bool Fill(bool inLine);
    void Grow();
    [[noreturn]] void TooLong();

    std::string path_;
    std::unique_ptr<ByteSource> source_;
    ReadHook* hook_ = nullptr;
    std::size_t longest_;
    bool eof_ = false;
    Buffer buffer_;                     // only what was read into it is looked at
    std::size_t begin_ = 0;             // first unconsumed byte
    std::size_t end_ = 0;               // one past the last byte read
    std::uint64_t consumedBefore_ = 0;  // bytes consumed and moved out of the buffer
};

}  // namespace piko
