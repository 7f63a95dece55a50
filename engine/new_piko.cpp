#include "new_piko.h"

#include <array>
#include <cerrno>
#include <vector>

#include "cp932.h"
#include "export_error.h"
#include "line_reader.h"
#include "tree_document.h"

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

std::optional<NewItemLines> ParseItemLine(std::string_view line) {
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
    NewItemLines lines;
    lines.title = "Title=" + std::string(fields[0]);
    lines.url = "URL=" + std::string(fields[8].empty() ? fields[1] : fields[8]);
    if (!fields[11].empty()) lines.memo = "Memo=\"" + std::string(fields[11]) + "\"";
    return lines;
}

void WriteNewFolder(const std::string& folderPath, const std::string& documentPath,
                    std::int64_t depth) {
    const std::size_t slash = folderPath.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(folderPath)
                                      : std::string_view(folderPath).substr(slash + 1);
    AppendFolderBlock(documentPath, depth, cp932::FromNativeName(name).bytes);
}

void ExportItemFile(const std::string& itemFile, const std::string& documentPath) {
    LineReader reader(itemFile);
    ItemBlockWriter writer(documentPath);
    while (!reader.AtEnd()) {
        if (const auto lines = ParseItemLine(reader.ReadLine())) {
            writer.WriteItem(lines->title, lines->url, lines->memo);
        }
    }
    writer.Close();
    reader.Close();
}

void ExportNewData(const std::string& treeFolder, const std::string& documentPath) {
    FolderList list;
    FolderScan scan{list, std::nullopt};
    if (const auto document = fs::Look(documentPath)) scan.document = document->identity;
    CollectFolders(treeFolder, 0, scan);

    StartDocument(documentPath);
    for (const FolderEntry& entry : list.Sorted()) {
        WriteNewFolder(entry.FolderPath, documentPath, entry.Depth);
        ExportItemFile(entry.FolderPath + "/" + kItemFileName, documentPath);
    }

}

}  // namespace piko
