#include "new_piko.h"

#include <array>
#include <cerrno>
#include <vector>

#include "cp932.h"
#include "export_error.h"
#include "line_reader.h"

namespace piko {

namespace {

constexpr const char* kItemFileName = "Item.dat";
constexpr std::size_t kFieldCount = 12;

void CollectFrom(const std::string& folder, std::int64_t depth, int folderFd, FolderScan& scan,
                 std::vector<fs::Identity>& path) {
    fs::FolderListing listing(folderFd);
    if (!listing.valid()) return;
    std::string name;
    bool maybeFolder = false;
    bool maybeFile = false;
    while (listing.Next(name, maybeFolder, maybeFile)) {
        if (!maybeFolder && !(maybeFile && name == kItemFileName)) continue;
        const auto entry = fs::LookAt(listing.fd(), name.c_str());
        if (!entry) continue;
        if (entry->kind == fs::Kind::Folder) {
            bool onPath = false;
            for (const fs::Identity& above : path) onPath = onPath || above == entry->identity;
            if (onPath) continue;
            const int child = fs::OpenFolderAt(listing.fd(), name.c_str());
            if (child == -EMFILE || child == -ENFILE) {
                // The program's own limit, not the data's: going on would leave the folders
                // below out of the document without a word.
                throw ExportError(ExportError::Operation::ReadSource, folder + "/" + name, -child);
            }
            if (child < 0) continue;
            path.push_back(entry->identity);
            CollectFrom(folder + "/" + name, depth + 1, child, scan, path);
            path.pop_back();
        } else if (entry->kind == fs::Kind::File && depth > 0 && name == kItemFileName) {
            if (scan.document && *scan.document == entry->identity) {
                throw ExportError(ExportError::Operation::SourceIsDestination,
                                  folder + "/" + kItemFileName, 0);
            }
            scan.list.Add(FolderEntry{folder, depth});
        }
    }
}

}  // namespace

void CollectFolders(const std::string& folder, std::int64_t depth, FolderScan& scan) {
    const auto entry = fs::Look(folder);
    if (!entry || entry->kind != fs::Kind::Folder) return;
    const int fd = fs::OpenFolder(folder);
    if (fd < 0) return;
    std::vector<fs::Identity> path{entry->identity};
    CollectFrom(folder, depth, fd, scan, path);
}

std::optional<PageRecord> ParseItemLine(std::string_view line) {
    if (line.empty()) return std::nullopt;
    // A TAB is never the second byte of a CP932 character, so the fields split at bytes.
    std::array<std::string_view, kFieldCount> fields{};
    std::size_t index = 0;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', begin);
        fields[index] = line.substr(begin, tab == std::string_view::npos ? tab : tab - begin);
        if (tab == std::string_view::npos || ++index == kFieldCount) break;
        begin = tab + 1;
    }
    return PageRecord{fields[0], fields[8].empty() ? fields[1] : fields[8], fields[11]};
}

void WriteNewFolder(const std::string& folderPath, DocumentWriter& document, std::int64_t depth,
                    ExportRun& run) {
    const std::size_t slash = folderPath.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(folderPath)
                                      : std::string_view(folderPath).substr(slash + 1);
    const cp932::NativeName bytes = cp932::FromNativeName(name);
    if (!bytes.exact) run.NoteInexactFolder(folderPath);
    document.AppendFolderBlock(depth, bytes.bytes);
}

void ExportItemFile(const std::string& itemFile, DocumentWriter& document) {
    LineReader reader(itemFile);
    while (!reader.AtEnd()) {
        if (const auto page = ParseItemLine(reader.ReadLine())) document.WriteItem(*page);
    }
}

void ExportNewData(const std::string& treeFolder, DocumentWriter& document, ExportRun& run) {
    FolderList list;
    FolderScan scan{list, document.existingDestination()};
    CollectFolders(treeFolder, 0, scan);

    document.StartDocument();
    const auto& entries = list.Sorted();
    std::uint64_t done = 0;
    run.Progress(0, entries.size());
    for (const FolderEntry& entry : entries) {
        WriteNewFolder(entry.FolderPath, document, entry.Depth, run);
        ExportItemFile(entry.FolderPath + "/" + kItemFileName, document);
        run.Progress(++done, entries.size());
    }
}

}  // namespace piko
