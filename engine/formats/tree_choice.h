// Which trees a folder holds: the one rule that chooses the tree below a folder on disk and
// inside an archive alike, read through the source tree seam.
//
// Hidden names (a leading ".") are passed over. In the folder looked into, one *.pkr decides for
// the old format. A folder named as the source (on disk, or by a path inside an archive) is the
// new format's tree when it is one at all: it holds an Item.dat of its own, or folders that do.
// Otherwise (an archive's root, or a named folder that is no tree), the trees are looked for
// down from that folder (itself included): a folder is the tree information folder of the new
// format when it holds an Item.dat of its own (as PIKO writes its tree, and as the window asks
// of a folder), or when it holds none but its subfolders do (a tree packed without its root
// page); only a folder whose single such subfolder has Item.dat folders of its own is looked
// through as a wrapper (`PIKO/ツリー情報`, `new/PIKO`). Below a tree nothing more is looked for.
// Old-format trees are the *.pkr files. The search goes kSearchDepth folders down at most.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export_types.h"
#include "source_tree.h"

namespace piko {

inline constexpr std::uint32_t kSearchDepth = 4;

struct TreeCandidate {
    SourceKind kind;
    SourceTree::Node folder;  // the tree information folder, or the tree file's folder
    std::string file;         // old format: the tree file's name in `folder`
};

// The trees found from the source's top folder (of `kind` only, when given), in document order
// of their paths. A top folder that is itself a tree (or holds one *.pkr) is the only one.
std::vector<TreeCandidate> FindTrees(SourceTree& source, std::optional<SourceKind> kind,
                                     bool named);

// The path of a candidate, as the source names it.
std::string PathOfCandidate(const SourceTree& source, const TreeCandidate& candidate);

}  // namespace piko
