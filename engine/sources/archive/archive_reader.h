// Reads an archive file front to back through libarchive, one entry after another: its headers,
// with each name as the bytes the archive holds, and its data in blocks. Only the real archive
// formats are enabled (ZIP, LZH, 7z, tar, each maybe compressed), so a plain text file is never
// taken for an archive; nothing is ever unpacked to disk.
#pragma once

#include <archive.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "export_run.h"
#include "file_system.h"

namespace piko {

enum class EntryType { File, Folder, Link, Other };

struct ArchiveEntryInfo {
    // As the archive holds it, by the one name rule (SeparatedEntryName): each component UTF-8
    // where it is UTF-8, otherwise its stored bytes (CP932 from Windows); separators as "/".
    std::string name;
    EntryType type = EntryType::Other;
    bool encrypted = false;
};

struct ArchiveClient;

class ArchiveReader {
  public:
    // Reads the archive open on `fd`; `path` names it in errors. `run`, when given, is asked
    // whether to stop whenever the library reads a block of the file.
    ArchiveReader(fs::UniqueFd fd, std::string path, ExportRun* run);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // The next entry's header; false after the last. Raises ArchiveError (Damaged) for data the
    // library cannot read, ExportError (ReadSource) when the file cannot be read, ExportCancelled
    // on a stop.
    bool Next(ArchiveEntryInfo& entry);
    // Up to `size` bytes of the current entry's data; 0 at its end. Raises as Next.
    std::size_t Read(char* buffer, std::size_t size);
    // Passes over the rest of the current entry without decompressing it, where the archive allows
    // that at the cost of a seek (no compression around the whole archive, entries stored one by
    // one); false where it does not, and the data must be read to get past it.
    bool SkipCheaply();

    // From now on a stop is `flag` turning true, no longer the run's observer: for a reader used
    // on a thread of its own. Nothing (nullptr) stops it any more once the flag is gone.
    void StopWhen(const std::atomic<bool>* flag);

    // Bytes of the archive file read so far.
    std::uint64_t consumed() const;
    const std::string& path() const { return path_; }

  private:
    [[noreturn]] void Fail();
    // The library recognises no archive in the file.
    [[noreturn]] void FailUnrecognised();

    std::string path_;
    std::unique_ptr<ArchiveClient> client_;
    struct archive* archive_ = nullptr;
    std::string entryName_;      // of the current entry, for messages
    std::uint64_t entries_ = 0;  // headers read so far
};

// Whether the file is an archive of a format the export reads, judged by its content. A damaged
// file that the library recognises as one counts (its export then says what is wrong).
bool IsArchive(const std::string& path);

}  // namespace piko
