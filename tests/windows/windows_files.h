// Files and folders for the Windows door's tests, made with the system's wide functions at any
// length: a temporary folder that removes itself (links removed, never followed), files,
// folders, links and attributes; and an export of a tree into memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "export_run.h"
#include "export_types.h"

namespace piko::test {

class WinTempDir {
  public:
    WinTempDir();
    ~WinTempDir();
    WinTempDir(const WinTempDir&) = delete;
    WinTempDir& operator=(const WinTempDir&) = delete;

    // The folder's path in UTF-8, with "\" between its names.
    const std::string& path() const { return path_; }
    // path() + "\" + relative
    std::string operator/(const std::string& relative) const;

  private:
    std::string path_;
};

// A UTF-8 path (lone surrogates as generalised UTF-8) in the form the wide functions take at any
// length; the test fails where there is none.
std::wstring WidePath(const std::string& path);

void MakeFolders(const std::string& path);
// Makes the file's folders too.
void WriteFile(const std::string& path, const std::string& bytes);
// A symbolic link at `link` to `target` (as the link holds it); false where the system makes
// none (Wine's CreateSymbolicLinkW says it made one and makes none).
bool MakeLink(const std::string& link, const std::string& target, bool folder);

// A folder holding "tree" with links in it: "tree\c" leads to the folder "elsewhere" beside the
// tree (its Item.dat a page "outside"), "tree\b\Item.dat" to the file "page.dat" (a page
// "linked"), and "tree\a\Item.dat" is a file (a page "a"). Made in `dir` by the system, or, under
// Wine, by the tests' fixture on the host (link_tree.sh, its folder in PIKO_LINK_TREE); nothing
// where neither can make links.
std::optional<std::string> LinkTree(const WinTempDir& dir);
void AddAttributes(const std::string& path, DWORD attributes);

// The document an export of the tree gives, written into memory, with what its run noted.
struct MemoryExport {
    std::string document;
    ExportRun run{nullptr};
};
void ExportNewToMemory(const std::string& treeFolder, MemoryExport& out);
void ExportOldToMemory(const std::string& treeFile, MemoryExport& out);
void ExportArchiveToMemory(const std::string& archive, MemoryExport& out);

}  // namespace piko::test
