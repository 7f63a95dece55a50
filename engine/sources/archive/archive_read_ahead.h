// Reads an archive on a second thread, ahead of the pass that takes its entries, so that the
// decompression runs while the pass files the names and keeps the data. The reading thread hands
// over headers and data in large batches through a short queue: its lead, and with it the memory,
// stays bounded, and only the pass's thread ever reports progress or asks whether to stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "archive_progress.h"
#include "archive_reader.h"
#include "export_run.h"

namespace piko {

class ArchiveReadAhead {
  public:
    // Says by its header whether an entry's data is wanted; the data of every other entry is
    // passed over on the reading thread. Called on that thread.
    using WantsData = std::function<bool(const ArchiveEntryInfo&)>;

    // Starts reading `reader`, which belongs to the reading thread until this is destroyed.
    // `progress` is told of the data passed over; `run` is asked whether to stop while the pass
    // waits for the reading thread.
    ArchiveReadAhead(ArchiveReader& reader, WantsData wanted, ArchiveProgress& progress,
                     ExportRun& run);
    // Stops the reading thread, within one block, and waits for it.
    ~ArchiveReadAhead();
    ArchiveReadAhead(const ArchiveReadAhead&) = delete;
    ArchiveReadAhead& operator=(const ArchiveReadAhead&) = delete;

    // The next entry's header; false after the last. Raises, in its place among the entries,
    // whatever the reader raised.
    bool Next(ArchiveEntryInfo& entry);
    // The next block of the current entry's data; empty at its end, and at once for an entry whose
    // data was passed over. Valid until the next call. Raises as Next.
    std::string_view Read();
    // Bytes of the archive file read up to the record taken last.
    std::uint64_t consumed() const { return consumed_; }

  private:
    // Every header is followed by its entry's data blocks (none where the data was passed over,
    // which reports progress instead) and then by the end of its data.
    enum class Kind { Header, Data, Progress, EndOfData, End };
    struct Record {
        Kind kind = Kind::End;
        std::uint64_t consumed = 0;
        ArchiveEntryInfo entry{};      // Header
        std::size_t at = 0, size = 0;  // Data: its bytes in the batch
    };
    struct Batch {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
        std::vector<Record> records;
    };

    // The reading thread.
    void ReadAll();
    void ReadEntries();
    void ReadData();
    void PassData();
    void Add(Record record);
    char* Room(std::size_t& size);
    void Hand();

    // The pass's thread.
    const Record& Take();

    ArchiveReader& reader_;
    WantsData wanted_;
    ArchiveProgress& progress_;
    ExportRun& run_;

    std::mutex mutex_;
    std::condition_variable handed_;  // a batch is ready
    std::condition_variable taken_;   // the pass has taken a batch
    std::deque<Batch> ready_;
    std::vector<Batch> emptied_;    // taken and read, for the reading thread to fill again
    bool finished_ = false;         // no batch follows those ready
    std::exception_ptr failure_{};  // what ended the reading, after the batches ready
    std::atomic<bool> abandoned_{false};

    Batch filling_;                    // the reading thread's
    std::unique_ptr<char[]> scratch_;  // the reading thread's, for data passed over
    Batch current_;                    // the pass's
    std::size_t next_ = 0;             // of current_.records
    bool inEntry_ = false;             // the pass has not yet reached the current entry's end
    std::uint64_t consumed_ = 0;
    const Record end_{};
    std::thread thread_;
};

}  // namespace piko
