#include "old_piko.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "cp932.h"
#include "disk_tree.h"
#include "export_error.h"
#include "file_system.h"
#include "line_reader.h"

namespace piko {

namespace {

constexpr std::size_t kTagLength = 5;
// The character at which each tag line's text begins, as the format places it behind its tag.
constexpr std::size_t kTitlePosition = 7;    // of a "<NAME" line
constexpr std::size_t kAddressPosition = 6;  // of a "<URL>" line
constexpr std::size_t kMemoPosition = 10;    // of a "<COMM" line

// Only called on lines of at least kTagLength bytes; the fixed length lets the comparison be
// made inline.
bool HasTag(std::string_view line, std::string_view tag) {
    return std::memcmp(line.data(), tag.data(), kTagLength) == 0;
}

// The line from character `position` on, for a line that begins with a tag: the tag's five bytes
// are five characters, so the walk starts behind them.
std::string_view AfterTag(std::string_view line, std::size_t position) {
    return cp932::FromChar(line.substr(kTagLength), position - kTagLength);
}

// Whether the ASCII text occurs in the line on a character boundary. A byte search finds the
// candidates; only a hit needs the walk that tells whether it is half of a double-byte character.
bool HasOption(std::string_view line, std::string_view option) {
    std::size_t boundary = 0;
    for (std::size_t hit = line.find(option); hit != std::string_view::npos;
         hit = line.find(option, hit + 1)) {
        while (boundary < hit) boundary += cp932::CharLength(line, boundary);
        if (boundary == hit) return true;
    }
    return false;
}

// The file, relative to the tree file's folder, that is the item list under one spelling of a
// folder's name; nothing for a name with a NUL in it, which names no entry (the system would see
// only the part before it). A name that begins with "/" is still below that folder (the path is
// the folder prefix and the name, and "dir//x" is "dir/x"); only without a folder prefix does such
// a name stand for itself.
std::optional<std::string> ListFile(bool hasPrefix, const std::string& name) {
    if (name.find('\0') != std::string::npos) return std::nullopt;
    const std::size_t first = hasPrefix ? name.find_first_not_of('/') : 0;
    return (first == std::string::npos ? std::string() : name.substr(first)) + ".pli";
}

// Only the program's own limits make a missing list out of one that is there.
bool IsOwnLimit(const fs::Error& error) {
    return error.number() == EMFILE || error.number() == ENFILE || error.number() == ENOMEM;
}

// No list of that name: none is there, or what is there is a folder, not a file.
bool NoListThere(const fs::Error& error) {
    const int err = error.number();
    return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == EISDIR;
}

// Whether a folder name can name an item list at all: the list is opened in one call relative to
// the tree file's folder, which takes no longer path than the system allows one call. A longer
// name (a tree line of any length) is turned away before its spellings are made, each as long
// again.
bool CanNameAList(bool hasPrefix, std::string_view folderName) {
    const std::size_t first = hasPrefix ? folderName.find_first_not_of('/') : 0;
    if (first == std::string_view::npos) return true;
    return folderName.size() - first + std::strlen(".pli") < fs::kLongestPathInOneCall;
}

// The tree file's reading moves the progress by the bytes it has reached, so that one long tree
// line moves it too, and asks whether to stop at every block.
class TreeProgress final : public ReadHook {
  public:
    TreeProgress(SourceTree& source, ExportRun& run, std::uint64_t size)
        : source_(source), run_(run), size_(size) {}
    void BlockRead(std::uint64_t reached) override {
        source_.Steps(std::min(reached, size_), size_);
        run_.CheckStop();
    }

  private:
    SourceTree& source_;
    ExportRun& run_;
    std::uint64_t size_;
};

// The walk of the old format over any source: each tree line's folder block, then the pages of
// its item list, looked up beside the tree file under each spelling in turn.
class OldTreeWalk {
  public:
    OldTreeWalk(SourceTree& source, DocumentSink& document, ExportRun& run)
        : source_(source),
          document_(document),
          run_(run),
          hasPrefix_(!source.PathOf(SourceTree::kTop, std::string_view()).empty()) {}

    void Run(SourceFile treeFile, std::string treePath) {
        document_.StartDocument();
        const std::uint64_t size = treeFile.size;
        LineReader reader(std::move(treeFile.bytes), std::move(treePath));
        TreeProgress treeProgress(source_, run_, size);
        reader.SetHook(&treeProgress);
        source_.Steps(0, size);
        while (!reader.AtEnd()) {
            const TreeLine line = ParseTreeLine(reader.ReadLine());
            document_.AppendFolderBlock(line.level, line.name);
            // The name stays valid: the item list is read by a reader of its own.
            WriteItemList(line.name, reader.consumed());
            source_.Steps(reader.consumed(), size);
        }
    }

  private:
    // The item list file of a folder; no bytes when the folder has none. A list that is there
    // and cannot be read is left out (the folder then stands alone, as the format has it) and
    // noted.
    SourceFile OpenItemList(std::string_view folderName, std::string& path) {
        SourceFile opened;
        if (!CanNameAList(hasPrefix_, folderName)) return opened;
        for (const std::string& name : ItemListNames(folderName)) {
            const auto file = ListFile(hasPrefix_, name);
            if (!file) continue;
            opened = source_.Open(SourceTree::kTop, *file);
            path = source_.PathOf(SourceTree::kTop, name + ".pli");
            if (opened.bytes) return opened;
            if (IsOwnLimit(opened.error)) {
                throw ExportError(ExportError::Operation::ReadSource, path, opened.error);
            }
            if (!NoListThere(opened.error)) run_.NoteUnreadable(path, false, opened.error);
        }
        return opened;
    }

    // The pages of one folder's item list; the progress moves toward `step` as it is read.
    void WriteItemList(std::string_view folderName, std::uint64_t step) {
        std::string path;
        SourceFile list = OpenItemList(folderName, path);
        if (!list.bytes || list.size == 0) return;
        parser_.Reset();
        LineReader reader(std::move(list.bytes), path);
        reader.SetHook(&run_);
        source_.BeginFileOfStep(step, list.size);
        while (!reader.AtEnd()) {
            if (parser_.Feed(reader.ReadLine())) document_.WriteItem(parser_.record().page());
            run_.LineRead();
        }
        if (parser_.HasOpenRecord()) document_.WriteItem(parser_.record().page());
    }

    SourceTree& source_;
    DocumentSink& document_;
    ExportRun& run_;
    bool hasPrefix_;
    // One parser for every list of the export: its record's storage serves the next list.
    ItemListParser parser_;
};

}  // namespace

TreeLine ParseTreeLine(std::string_view line) {
    const std::string_view last = cp932::LastChar(line);
    if (last == "*" || last == "\\") line.remove_suffix(1);

    // Position 1 is never examined (it may be a double-byte character): the first non-space
    // character from position 2 on gives the level, its position minus 1. Everything between is
    // spaces, one byte a character.
    std::int64_t level = 0;
    const std::size_t second = line.empty() ? 0 : cp932::CharLength(line, 0);
    const std::size_t stop = line.find_first_not_of(' ', second);
    if (stop != std::string_view::npos) level = static_cast<std::int64_t>(stop - second + 1);
    const std::size_t firstNonSpace = line.find_first_not_of(' ');
    const std::string_view name =
        firstNonSpace == std::string_view::npos ? std::string_view() : line.substr(firstNonSpace);
    return TreeLine{level, name};
}

std::string FolderPrefix(const std::string& treeFile) {
    const auto slash = std::find_if(treeFile.rbegin(), treeFile.rend(), fs::IsPathSeparator);
    return slash == treeFile.rend()
               ? std::string()
               : treeFile.substr(0, treeFile.size() - (slash - treeFile.rbegin()));
}

std::vector<std::string> ItemListNames(std::string_view folderName) {
    return cp932::ItemListSpellings(folderName);
}

PageRecord ItemRecord::page() const {
    PageRecord page{title.inMemory(), address.inMemory(), memo};
    if (title.inFile()) page.longTitle = &title;
    if (address.inFile()) page.longAddress = &address;
    return page;
}

void ItemListParser::Clear() {
    record_.title.Clear();
    record_.address.Clear();
    record_.memo = std::string_view();
    begun_ = false;
    closed_ = false;
}

ItemRecord& ItemListParser::Current() {
    begun_ = true;
    return record_;
}

void ItemListParser::Reset() { Clear(); }

std::string_view OptionAddress(std::string_view line) {
    constexpr std::size_t kOptionAddressPosition = 15;
    const std::size_t from = cp932::OffsetOfChar(line, kOptionAddressPosition);
    // A comma byte is never half of a double-byte character, so the first one found is the first
    // comma character at or after position 15.
    const std::size_t comma = line.find(',', from);
    if (comma == std::string_view::npos) return line.substr(from);
    // The first comma at or after position 15 stands at c; the c - 16 characters from position
    // 15 are taken, leaving out the one right before the comma. A comma at 15 or 16 takes none.
    std::size_t end = from;
    for (std::size_t at = from; at < comma;) {
        end = at;
        at += cp932::CharLength(line, at);
    }
    return line.substr(from, end - from);
}

bool ItemListParser::Feed(std::string_view line) {
    if (closed_) Clear();
    if (line.size() < kTagLength) return false;
    if (HasTag(line, "<NAME")) {
        Current().title.Assign(AfterTag(line, kTitlePosition));
    } else if (HasTag(line, "<URL>")) {
        Current().address.Assign(AfterTag(line, kAddressPosition));
    } else if (HasTag(line, "<OPTI")) {
        // Also an "<OPTI" line before any other tag of its record makes the record exist.
        if (HasOption(line, "Brows=")) Current().address.Assign(OptionAddress(line));
    } else if (HasTag(line, "<COMM")) {
        Current().memo = AfterTag(line, kMemoPosition);
        closed_ = true;
        return true;
    }
    return false;
}

void WalkOldTree(SourceTree& source, SourceFile treeFile, std::string treePath,
                 DocumentSink& document, ExportRun& run) {
    OldTreeWalk(source, document, run).Run(std::move(treeFile), std::move(treePath));
}

void ExportOldData(const std::string& treeFile, DocumentSink& document, const SourceGuard& guard,
                   ExportRun& run) {
    fs::OpenedFile tree = fs::OpenFile(treeFile);
    if (!tree.fd) throw ExportError(ExportError::Operation::ReadSource, treeFile, tree.error);
    if (guard.IsDocument(tree.entry.identity)) {
        throw ExportError(ExportError::Operation::SourceIsDestination, treeFile, 0);
    }
    // Every item list is opened relative to the tree file's folder, opened once.
    const std::string prefix = FolderPrefix(treeFile);
    fs::Opened folder = fs::OpenFolderForLookup(prefix.empty() ? "." : prefix);
    if (!folder.fd) {
        throw ExportError(ExportError::Operation::ReadSourceFolder, prefix, folder.error);
    }
    DiskTree source(std::move(folder.fd), prefix.empty() ? "." : prefix, prefix, guard, run);
    source.ListingDone();
    SourceFile file;
    file.size = tree.entry.size;
    file.bytes = std::make_unique<FileByteSource>(std::move(tree.fd), treeFile);
    WalkOldTree(source, std::move(file), treeFile, document, run);
}

}  // namespace piko
