#include "archive_reader.h"

#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#if defined(_WIN32)
#include <unicode/ustring.h>
#else
#include <locale.h>
#endif

#include "archive_names.h"
#include "cp932.h"
#include "export_error.h"

namespace piko {

namespace {

constexpr std::size_t kFileBlock = 256 * 1024;
// The library's error number for "no format recognised" on Linux (ARCHIVE_ERRNO_FILE_FORMAT,
// which its header leaves to the platform).
constexpr int kNoFormat = EILSEQ;
// A tar's block, and the least its end mark takes.
constexpr la_int64_t kTarBlock = 512;
// A ZIP's end of central directory record, and how far before the file's end it may begin (its
// comment is at most 65,535 bytes).
constexpr std::string_view kZipEnd{"PK\x05\x06", 4};
constexpr std::size_t kZipEndSize = 22;
constexpr std::size_t kZipEndReach = kZipEndSize + 65535;

// Whether the file ends as the last piece of a ZIP split into several files does: its end record
// names a disk other than the first.
bool IsSplitZipPiece(int fd) {
    const std::int64_t size = fs::Seek(fd, 0, SEEK_END);
    if (size < static_cast<std::int64_t>(kZipEndSize)) return false;
    const std::int64_t from =
        size > static_cast<std::int64_t>(kZipEndReach) ? size - kZipEndReach : 0;
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    if (fs::ReadAt(fd, tail.data(), tail.size(), static_cast<std::uint64_t>(from)) !=
        static_cast<long>(tail.size())) {
        return false;
    }
    const std::size_t at = tail.rfind(kZipEnd);
    if (at == std::string::npos || at + kZipEndSize > tail.size()) return false;
    const auto disk = static_cast<unsigned>(static_cast<unsigned char>(tail[at + 4]) |
                                            static_cast<unsigned char>(tail[at + 5]) << 8);
    return disk != 0;
}

// libarchive converts names by the calling thread's locale. Inside this scope that is C.UTF-8,
// whatever the program's locale: every name then comes out as UTF-8, and the formats that store
// bytes of no stated code page are told those bytes are ISO-8859-1, which maps each byte to one
// character and back without loss (StoredName undoes it). On Windows the library keeps every
// name in UTF-16 and gives it whole only as that (StoredName asks for it so); the locale's code
// page would lose what it lacks.
#if defined(_WIN32)
class Utf8Scope {
  public:
    Utf8Scope() {}
    ~Utf8Scope() {}
    Utf8Scope(const Utf8Scope&) = delete;
    Utf8Scope& operator=(const Utf8Scope&) = delete;
};
#else
class Utf8Scope {
  public:
    Utf8Scope() : previous_(::uselocale(Locale())) {}
    ~Utf8Scope() { ::uselocale(previous_); }
    Utf8Scope(const Utf8Scope&) = delete;
    Utf8Scope& operator=(const Utf8Scope&) = delete;

  private:
    static locale_t Locale() {
        static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
        return utf8 != locale_t{} ? utf8 : LC_GLOBAL_LOCALE;
    }
    locale_t previous_;
};
#endif

int BaseFormat(struct archive* a) { return archive_format(a) & ARCHIVE_FORMAT_BASE_MASK; }

// True when the UTF-8 text holds no character above U+00FF: the bytes were read as ISO-8859-1.
bool OnlyLatin1(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) continue;
        if ((b != 0xC2 && b != 0xC3) || i + 1 == utf8.size()) return false;
        ++i;
    }
    return true;
}

std::string Latin1Bytes(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            bytes.push_back(static_cast<char>(b));
        } else {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            bytes.push_back(static_cast<char>(((b & 0x03) << 6) | (next & 0x3F)));
        }
    }
    return bytes;
}

#if defined(_WIN32)
// The name as UTF-8, as the library gives it where the locale is UTF-8 (and as NTFS would not): a
// name with a lone surrogate, which only a 7z's UTF-16 can hold, cannot be given.
std::optional<std::string> Utf8Name(struct archive_entry* entry) {
    const wchar_t* wide = archive_entry_pathname_w(entry);
    if (wide == nullptr) return std::nullopt;
    static_assert(sizeof(wchar_t) == sizeof(UChar));
    const auto* units = reinterpret_cast<const UChar*>(wide);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, units, -1, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string utf8(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), length, &length, units, -1, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return utf8;
}

bool IsHardLink(struct archive_entry* entry) {
    return archive_entry_hardlink_w(entry) != nullptr || archive_entry_hardlink(entry) != nullptr;
}
#else
// In the UTF-8 scope the stored form is UTF-8 already; asking for it converts nothing.
std::optional<std::string> Utf8Name(struct archive_entry* entry) {
    const char* utf8 = archive_entry_pathname(entry);
    if (utf8 == nullptr) utf8 = archive_entry_pathname_utf8(entry);
    if (utf8 == nullptr) return std::nullopt;
    return std::string(utf8);
}

bool IsHardLink(struct archive_entry* entry) { return archive_entry_hardlink(entry) != nullptr; }
#endif

// The entry's name as the archive stores it (see ArchiveEntryInfo::name), or nothing when the
// library cannot give it.
std::optional<std::string> StoredName(struct archive* a, struct archive_entry* entry) {
    std::optional<std::string> utf8 = Utf8Name(entry);
    if (!utf8) return std::nullopt;
    // 7z stores every name in UTF-16; a name with a character above U+00FF came as UTF-8 (a
    // ZIP's UTF-8 flag); any other came as its bytes, each read as one ISO-8859-1 character.
    const bool latin1 = BaseFormat(a) != ARCHIVE_FORMAT_7ZIP && OnlyLatin1(*utf8);
    return SeparatedEntryName(latin1 ? Latin1Bytes(*utf8) : std::move(*utf8), latin1);
}

EntryType TypeOf(struct archive_entry* entry) {
    if (IsHardLink(entry)) return EntryType::Link;
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return EntryType::File;
        case AE_IFDIR:
            return EntryType::Folder;
        case AE_IFLNK:
            return EntryType::Link;
        default:
            return EntryType::Other;
    }
}

// How a ZIP is read: by its central directory at the end where it has one (else entry by entry),
// as the export reads it, or only entry by entry from the start, which recognises it by its first
// entry's header.
enum class ZipBy { Directory, FirstEntry };

// A raw LZMA stream has no mark of its own: the library guesses it from a few header values that
// the bytes of any file may happen to have. Recognition looks for the marked compressions first,
// and takes a guessed LZMA stream only when an archive entry is read inside it.
enum class Lzma { Read, Left };

// The formats and compressions an export reads; none that runs an outside program.
void EnableFormats(struct archive* a, ZipBy zip = ZipBy::Directory, Lzma lzma = Lzma::Read) {
    if (zip == ZipBy::Directory) {
        archive_read_support_format_zip(a);
    } else {
        archive_read_support_format_zip_streamable(a);
    }
    archive_read_support_format_lha(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    if (lzma == Lzma::Read) archive_read_support_filter_lzma(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_filter_compress(a);
    for (const char* format : {"zip", "lha", "tar"}) {
        archive_read_set_format_option(a, format, "hdrcharset", "ISO-8859-1");
    }
}

}  // namespace

// The file under the library: plain reads and seeks on the descriptor, and the stop requests,
// which cannot be raised through the library's C code and are kept until it returns.
struct ArchiveClient {
    fs::UniqueFd fd;
    ExportRun* run = nullptr;
    const std::atomic<bool>* stopFlag = nullptr;
    std::unique_ptr<char[]> block = std::unique_ptr<char[]>(new char[kFileBlock]);
    bool cancelled = false;
    int error = 0;

    bool Stopping() {
        if (stopFlag != nullptr && stopFlag->load()) cancelled = true;
        if (run == nullptr || cancelled) return cancelled;
        try {
            run->CheckStop();
        } catch (const ExportCancelled&) {
            cancelled = true;
        }
        return cancelled;
    }

    static la_ssize_t ReadBlock(struct archive* a, void* data, const void** buffer) {
        auto* self = static_cast<ArchiveClient*>(data);
        if (self->Stopping()) {
            archive_set_error(a, ECANCELED, "stopped");
            return -1;
        }
        const long n = fs::Read(self->fd.get(), self->block.get(), kFileBlock);
        if (n < 0) {
            self->error = errno;
            archive_set_error(a, errno, "read error");
            return -1;
        }
        *buffer = self->block.get();
        return n;
    }

    static la_int64_t Seek(struct archive* a, void* data, la_int64_t offset, int whence) {
        auto* self = static_cast<ArchiveClient*>(data);
        const std::int64_t at = fs::Seek(self->fd.get(), offset, whence);
        if (at < 0) {
            self->error = errno;
            archive_set_error(a, errno, "seek error");
            return ARCHIVE_FATAL;
        }
        return at;
    }

    static la_int64_t Skip(struct archive* a, void* data, la_int64_t request) {
        auto* self = static_cast<ArchiveClient*>(data);
        const std::int64_t here = fs::Seek(self->fd.get(), 0, SEEK_CUR);
        const std::int64_t end = fs::Seek(self->fd.get(), 0, SEEK_END);
        if (here < 0 || end < 0) {
            (void)a;
            return 0;  // the library reads past instead
        }
        const std::int64_t to = here + request < end ? here + request : end;
        fs::Seek(self->fd.get(), to, SEEK_SET);
        return to - here;
    }
};

ArchiveReader::ArchiveReader(fs::UniqueFd fd, std::string path, ExportRun* run)
    : path_(std::move(path)), client_(std::make_unique<ArchiveClient>()) {
    client_->fd = std::move(fd);
    client_->run = run;
    Utf8Scope scope;
    archive_ = archive_read_new();
    if (archive_ == nullptr) throw std::bad_alloc();
    EnableFormats(archive_);
    archive_read_set_callback_data(archive_, client_.get());
    archive_read_set_read_callback(archive_, &ArchiveClient::ReadBlock);
    archive_read_set_seek_callback(archive_, &ArchiveClient::Seek);
    archive_read_set_skip_callback(archive_, &ArchiveClient::Skip);
    if (archive_read_open1(archive_) != ARCHIVE_OK) {
        try {
            if (!client_->cancelled && client_->error == 0 &&
                archive_errno(archive_) == kNoFormat) {
                FailUnrecognised();
            }
            Fail();
        } catch (...) {
            archive_read_free(archive_);
            throw;
        }
    }
}

ArchiveReader::~ArchiveReader() {
    Utf8Scope scope;
    archive_read_free(archive_);
}

void ArchiveReader::Fail() {
    if (client_->cancelled) throw ExportCancelled{};
    if (client_->error != 0) {
        throw ExportError(ExportError::Operation::ReadSource, path_, client_->error);
    }
    const char* text = archive_error_string(archive_);
    throw ExportError::InArchive(ExportError::Operation::ArchiveDamaged, path_, entryName_,
                                 text != nullptr ? text : "");
}

void ArchiveReader::FailUnrecognised() {
    using Operation = ExportError::Operation;
    throw ExportError::InArchive(
        IsSplitZipPiece(client_->fd.get()) ? Operation::SplitArchivePiece : Operation::NotAnArchive,
        path_, "");
}

bool ArchiveReader::Next(ArchiveEntryInfo& entry) {
    Utf8Scope scope;
    struct archive_entry* header = nullptr;
    const la_int64_t before = archive_filter_bytes(archive_, 0);
    const int status = archive_read_next_header(archive_, &header);
    if (status == ARCHIVE_EOF) {
        // The library takes a tar that simply stops after an entry for a whole one; its end mark
        // (a zero block, passed over here) is what tells the two apart.
        if (BaseFormat(archive_) == ARCHIVE_FORMAT_TAR &&
            archive_filter_bytes(archive_, 0) - before < kTarBlock) {
            throw ExportError::InArchive(ExportError::Operation::ArchiveCutShort, path_, "");
        }
        return false;
    }
    // RETRY is the tar reader skipping a damaged header to look for the next: whatever it
    // skipped would be missing without a word.
    if (status < ARCHIVE_WARN || status == ARCHIVE_RETRY) Fail();
    // A warning (a name the locale could not show, an unknown extension field) still gives the
    // entry; the name is taken from the stored form either way.
    ++entries_;
    std::optional<std::string> name = StoredName(archive_, header);
    if (!name) {
        throw ExportError::InArchive(ExportError::Operation::UnreadableEntryName, path_, "",
                                     std::to_string(entries_));
    }
    entry.name = std::move(*name);
    entry.type = TypeOf(header);
    entry.encrypted = archive_entry_is_encrypted(header) != 0;
    entryName_ = entry.name;
    return true;
}

std::size_t ArchiveReader::Read(char* buffer, std::size_t size) {
    Utf8Scope scope;
    const la_ssize_t n = archive_read_data(archive_, buffer, size);
    if (n < 0) Fail();
    if (client_->cancelled) throw ExportCancelled{};
    return static_cast<std::size_t>(n);
}

bool ArchiveReader::SkipCheaply() {
    // A compression around the whole archive, or a 7z's solid blocks, can only be passed by
    // decompressing them: that is left to Read, which answers a stop after every block.
    if (archive_filter_count(archive_) > 1 || BaseFormat(archive_) == ARCHIVE_FORMAT_7ZIP) {
        return false;
    }
    Utf8Scope scope;
    const int status = archive_read_data_skip(archive_);
    if (status < ARCHIVE_WARN) Fail();
    return true;
}

void ArchiveReader::StopWhen(const std::atomic<bool>* flag) {
    client_->run = nullptr;
    client_->stopFlag = flag;
}

std::uint64_t ArchiveReader::consumed() const {
    const la_int64_t n = archive_filter_bytes(archive_, -1);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

namespace {

bool ReadsAsArchive(const std::string& path, ZipBy zip, Lzma lzma) {
    fs::OpenedFile file = fs::OpenFile(path);
    if (!file.fd) return false;
    ArchiveClient client;
    client.fd = std::move(file.fd);
    Utf8Scope scope;
    struct archive* a = archive_read_new();
    if (a == nullptr) return false;
    EnableFormats(a, zip, lzma);
    archive_read_set_callback_data(a, &client);
    archive_read_set_read_callback(a, &ArchiveClient::ReadBlock);
    archive_read_set_seek_callback(a, &ArchiveClient::Seek);
    archive_read_set_skip_callback(a, &ArchiveClient::Skip);
    int status = archive_read_open1(a);
    if (status == ARCHIVE_OK) {
        struct archive_entry* header = nullptr;
        status = archive_read_next_header(a, &header);
    }
    bool archive = status >= ARCHIVE_WARN;
    if (status == ARCHIVE_EOF) {
        // A tar without entries is only zero bytes, which is no archive a user would name.
        archive = BaseFormat(a) != ARCHIVE_FORMAT_TAR && (lzma == Lzma::Left || BaseFormat(a) != 0);
    } else if (status < ARCHIVE_WARN && lzma == Lzma::Left) {
        // Recognised, though not readable: a known format, a compression around something (a
        // tar cut short), or a failure other than finding no format at all. The export then says
        // what is wrong instead of reading the file as a tree file.
        archive =
            BaseFormat(a) != 0 || archive_filter_count(a) > 1 || archive_errno(a) != kNoFormat;
    }
    archive_read_free(a);
    return archive;
}

}  // namespace

bool IsArchive(const std::string& path) {
    // A ZIP reader that finds the central directory reads all of it, every entry's header, before
    // it gives the first: for a large archive a good part of an export's time, and a source is
    // recognised more than once. A ZIP that begins with its first entry is known by that entry
    // alone; only the others (one behind a program that unpacks it, say) are looked for by their
    // directory.
    return ReadsAsArchive(path, ZipBy::FirstEntry, Lzma::Left) ||
           ReadsAsArchive(path, ZipBy::Directory, Lzma::Left) ||
           ReadsAsArchive(path, ZipBy::Directory, Lzma::Read);
}

}  // namespace piko
