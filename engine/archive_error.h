// The error of an export from an archive: what is wrong with the archive or with the tree asked
// for inside it, the archive, the entry concerned, and (where the archive holds several trees or
// none of the asked kind) the sources the user may name instead. The front ends say it in their
// own words.
#pragma once

#include <string>
#include <vector>

#include "export_error.h"

namespace piko {

class ArchiveError : public ExportError {
  public:
    enum class Problem {
        Damaged,          // the library cannot read on (truncated, corrupt, unsupported method)
        Encrypted,        // an entry the export needs is encrypted
        UnsafeName,       // an absolute name, or one with a ".." component
        Duplicate,        // two entries of one name that the export needs
        Link,             // a link where the export needs a file: links are not followed
        NestedArchive,    // the path inside the archive goes into an archive inside it
        ListOutsideTree,  // a tree file names an item list outside its folder
        NotFoundInside,   // the path inside the archive names nothing there
        NoPikoData,       // no tree of the asked kind in the archive
        SeveralTrees,     // more than one tree, and nothing says which: candidates() lists them
        TemporaryFile,    // the temporary file for entries kept until their turn (errorNumber())
    };

    // `archive` is the archive's path as given; `entry` the entry's name in the archive (bytes
    // as it holds them, or empty); `detail` the library's own words, if any; `errorNumber` the
    // system's reason, if any.
    ArchiveError(Problem problem, std::string archive, std::string entry, std::string detail = {},
                 int errorNumber = 0);

    Problem problem() const { return problem_; }
    const std::string& archive() const { return path(); }
    const std::string& entry() const { return entry_; }
    const std::string& detail() const { return detail_; }
    // Ready sources (the archive's path, "/", the path inside) of the trees found.
    const std::vector<std::string>& candidates() const { return candidates_; }
    void SetCandidates(std::vector<std::string> candidates) { candidates_ = std::move(candidates); }

  private:
    Problem problem_;
    std::string entry_;
    std::string detail_;
    std::vector<std::string> candidates_;
};

}  // namespace piko
