#include "old_piko.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "cp932.h"
#include "export_error.h"
#include "file_system.h"
#include "line_reader.h"

namespace piko {

namespace {

constexpr std::size_t kTagLength = 5;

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
std::optional<std::string> ListFile(const std::string& prefix, const std::string& name) {
    if (name.find('\0') != std::string::npos) return std::nullopt;
    const std::size_t first = prefix.empty() ? 0 : name.find_first_not_of('/');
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
// the tree file's folder, and the system takes no path of PATH_MAX bytes or more. A longer name
// (a tree line of any length) is turned away before its spellings are made, each as long again.
bool CanNameAList(const std::string& prefix, std::string_view folderName) {
    const std::size_t first = prefix.empty() ? 0 : folderName.find_first_not_of('/');
    if (first == std::string_view::npos) return true;
    return folderName.size() - first + std::strlen(".pli") < PATH_MAX;
}

std::string Joined(const std::string& prefix, const std::string& name) {
    return prefix + name + ".pli";
}

// The item list file of a folder, opened beside the tree file; no descriptor when the folder has
// none. A list that is there and cannot be read is left out (the folder then stands alone, as the
// format has it) and noted.
fs::OpenedFile OpenItemList(int folderFd, const std::string& prefix, std::string_view folderName,
                            std::string& path, ExportRun& run) {
    fs::OpenedFile opened;
    if (!CanNameAList(prefix, folderName)) return opened;
    for (const std::string& name : ItemListNames(folderName)) {
        const auto file = ListFile(prefix, name);
        if (!file) continue;
        opened = fs::OpenFileAt(folderFd, file->c_str());
        if (opened.fd) {
            path = Joined(prefix, name);
            return opened;
        }
        if (IsOwnLimit(opened.error)) {
            throw ExportError(ExportError::Operation::ReadSource, Joined(prefix, name),
                              opened.error);
        }
        if (!NoListThere(opened.error))
            run.NoteUnreadable(Joined(prefix, name), false, opened.error);
    }
    return opened;
}

// The pages of one folder's item list; the progress moves toward `step` as it is read.
void ExportItemList(int folderFd, const std::string& prefix, std::string_view folderName,
                    std::uint64_t step, DocumentSink& document, const SourceGuard& guard,
                    ExportRun& run) {
    std::string path;
    fs::OpenedFile list = OpenItemList(folderFd, prefix, folderName, path, run);
    if (!list.fd) return;
    if (guard.IsDocument(list.entry.identity)) {
        throw ExportError(ExportError::Operation::SourceIsDestination, path, 0);
    }
    if (list.entry.size == 0) return;

    // One parser for every list of the export: its record's storage serves the next list.
    thread_local ItemListParser parser;
    parser.Reset();
    LineReader reader(std::move(list.fd), path);
    reader.SetHook(&run);
    run.Toward(step, list.entry.size);
    while (!reader.AtEnd()) {
        if (parser.Feed(reader.ReadLine())) document.WriteItem(parser.record().page());
        run.LineRead();
    }
    if (parser.HasOpenRecord()) document.WriteItem(parser.record().page());
}

// The tree file's reading moves the progress by the bytes it has reached, so that one long tree
// line moves it too, and asks whether to stop at every block.
class TreeProgress final : public ReadHook {
  public:
    TreeProgress(ExportRun& run, std::uint64_t size) : run_(run), size_(size) {}
    void BlockRead(std::uint64_t reached) override {
        run_.Progress(std::min(reached, size_), size_);
    }

  private:
    ExportRun& run_;
    std::uint64_t size_;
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
    const std::size_t slash = treeFile.rfind('/');
    return slash == std::string::npos ? std::string() : treeFile.substr(0, slash + 1);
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
    constexpr std::size_t kAddressPosition = 15;
    const std::size_t from = cp932::OffsetOfChar(line, kAddressPosition);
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
        Current().title.Assign(AfterTag(line, 7));
    } else if (HasTag(line, "<URL>")) {
        Current().address.Assign(AfterTag(line, 6));
    } else if (HasTag(line, "<OPTI")) {
        // Also an "<OPTI" line before any other tag of its record makes the record exist.
        if (HasOption(line, "Brows=")) Current().address.Assign(OptionAddress(line));
    } else if (HasTag(line, "<COMM")) {
        Current().memo = AfterTag(line, 10);
        closed_ = true;
        return true;
    }
    return false;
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
    const int folderFd = folder.fd.get();

    document.StartDocument();
    const std::uint64_t size = tree.entry.size;
    LineReader reader(std::move(tree.fd), treeFile);
    TreeProgress treeProgress(run, size);
    reader.SetHook(&treeProgress);
    run.Progress(0, size);
    while (!reader.AtEnd()) {
        const TreeLine line = ParseTreeLine(reader.ReadLine());
        document.AppendFolderBlock(line.level, line.name);
        // The name stays valid: the item list is read by a reader of its own.
        ExportItemList(folderFd, prefix, line.name, reader.consumed(), document, guard, run);
        run.Progress(reader.consumed(), size);
    }
}

}  // namespace piko
