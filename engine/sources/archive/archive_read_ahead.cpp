#include "archive_read_ahead.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace piko {

namespace {

// A block of data as the pass takes it; a batch holds a few of them, or many headers.
constexpr std::size_t kDataBlock = 256 * 1024;
constexpr std::size_t kBatchBytes = 1024 * 1024;
constexpr std::size_t kBatchRecords = 256;
// Less room than this left in a batch, and the next block goes into the next batch.
constexpr std::size_t kSmallestRoom = 64 * 1024;
// Batches handed over and not yet taken: the reading thread's lead.
constexpr std::size_t kBatchesAhead = 3;
// How often the pass asks whether to stop while it waits for the reading thread.
constexpr auto kStopCheck = std::chrono::milliseconds(10);

}  // namespace

ArchiveReadAhead::ArchiveReadAhead(ArchiveReader& reader, WantsData wanted,
                                   ArchiveProgress& progress, ExportRun& run)
    : reader_(reader),
      wanted_(std::move(wanted)),
      progress_(progress),
      run_(run),
      scratch_(new char[kDataBlock]) {
    // The library now answers the reading thread's flag, never the observer, which only the
    // pass's thread calls.
    reader_.StopWhen(&abandoned_);
    filling_.bytes.reset(new char[kBatchBytes]);
    thread_ = std::thread([this] { ReadAll(); });
}

ArchiveReadAhead::~ArchiveReadAhead() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
    }
    taken_.notify_all();
    thread_.join();
    reader_.StopWhen(nullptr);
}

// --- The reading thread ---

void ArchiveReadAhead::ReadAll() {
    std::exception_ptr failure;
    try {
        ReadEntries();
    } catch (...) {
        failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    try {
        if (!filling_.records.empty()) ready_.push_back(std::move(filling_));
    } catch (...) {
        // Batches missing from the end must not read as the archive's end.
        if (!failure) failure = std::current_exception();
    }
    failure_ = failure;
    finished_ = true;
    handed_.notify_all();
}

void ArchiveReadAhead::ReadEntries() {
    ArchiveEntryInfo entry;
    while (!abandoned_ && reader_.Next(entry)) {
        const bool wanted = wanted_(entry);
        Record header{Kind::Header, reader_.consumed()};
        header.entry = entry;
        Add(std::move(header));
        if (wanted) {
            ReadData();
        } else {
            PassData();
        }
        Add({Kind::EndOfData, reader_.consumed()});
    }
}

void ArchiveReadAhead::ReadData() {
    while (!abandoned_) {
        std::size_t room = kDataBlock;
        char* to = Room(room);
        const std::size_t n = reader_.Read(to, room);
        if (n == 0) return;
        Record data{Kind::Data, reader_.consumed()};
        data.at = filling_.used;
        data.size = n;
        filling_.used += n;
        Add(data);
    }
}

void ArchiveReadAhead::PassData() {
    if (reader_.SkipCheaply()) return;
    while (!abandoned_ && reader_.Read(scratch_.get(), kDataBlock) > 0) {
        Add({Kind::Progress, reader_.consumed()});
    }
}

void ArchiveReadAhead::Add(Record record) {
    filling_.records.push_back(std::move(record));
    if (filling_.records.size() >= kBatchRecords) Hand();
}

// Room for up to `size` bytes in the batch being filled, which is handed over first when it has
// too little left.
char* ArchiveReadAhead::Room(std::size_t& size) {
    if (kBatchBytes - filling_.used < kSmallestRoom) Hand();
    size = std::min(size, kBatchBytes - filling_.used);
    return filling_.bytes.get() + filling_.used;
}

// Hands the batch being filled to the pass, waiting while the pass is far enough behind, and
// goes on in one the pass has emptied.
void ArchiveReadAhead::Hand() {
    std::unique_lock<std::mutex> lock(mutex_);
    taken_.wait(lock, [this] { return ready_.size() < kBatchesAhead || abandoned_; });
    if (!abandoned_) {
        ready_.push_back(std::move(filling_));
        handed_.notify_one();
    }
    if (!emptied_.empty()) {
        filling_ = std::move(emptied_.back());
        emptied_.pop_back();
    } else {
        lock.unlock();
        filling_ = Batch{};
        filling_.bytes.reset(new char[kBatchBytes]);
    }
    filling_.used = 0;
    filling_.records.clear();
}

// --- The pass's thread ---

const ArchiveReadAhead::Record& ArchiveReadAhead::Take() {
    while (next_ == current_.records.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (
            !handed_.wait_for(lock, kStopCheck, [this] { return !ready_.empty() || finished_; })) {
            run_.CheckStop();
        }
        if (ready_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return end_;
        }
        if (current_.bytes != nullptr) emptied_.push_back(std::move(current_));
        current_ = std::move(ready_.front());
        ready_.pop_front();
        next_ = 0;
        taken_.notify_one();
    }
    return current_.records[next_++];
}

bool ArchiveReadAhead::Next(ArchiveEntryInfo& entry) {
    while (inEntry_) Read();
    for (;;) {
        const Record& record = Take();
        if (record.kind == Kind::End) return false;
        consumed_ = record.consumed;
        if (record.kind == Kind::Header) {
            entry = record.entry;
            inEntry_ = true;
            return true;
        }
    }
}

std::string_view ArchiveReadAhead::Read() {
    while (inEntry_) {
        const Record& record = Take();
        if (record.kind != Kind::End) consumed_ = record.consumed;
        switch (record.kind) {
            case Kind::Data:
                return {current_.bytes.get() + record.at, record.size};
            case Kind::Progress:
                progress_.Read(consumed_);
                break;
            default:
                inEntry_ = false;
                break;
        }
    }
    return {};
}

}  // namespace piko
