// The source, resolved once: what the user typed or picked (and, in the window, the selected
// format) becomes the source an export reads, a tree on disk or a tree inside an archive, or what
// the user must be told instead. The front ends ask once and hand the value to Export; nothing
// probes the source again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export_types.h"

namespace piko {

struct ResolvedSource {
    enum class Where {
        Disk,    // `path` is the tree information folder or the tree file
        Archive  // `path` is the archive file, `inside` the path typed inside it
    };
    Where where = Where::Disk;
    // On disk always; in an archive the selected format, if any (the content decides otherwise).
    std::optional<SourceKind> kind;
    std::string path;
    std::string inside;
    std::string display;  // the source as the user reads it (UTF-8)
    bool operator==(const ResolvedSource&) const = default;
};

// A tree the user may pick instead of what was given: its source as bytes (ready to resolve or to
// type), and as the user reads it.
struct SourceCandidate {
    SourceKind kind;
    std::string source;
    std::string display;
};

struct SourceResolution {
    enum class Problem {
        None,          // `source` is set
        NotFound,      // nothing there, or hidden
        NotAFile,      // a pipe, a device or a socket: there, but nothing an export can read
        NoPikoData,    // a folder with no tree of the format at or below it
        SeveralTrees,  // `candidates` lists them
        OtherFormat,   // the data is in `dataKind`, not in the selected format
        NotATree       // a file given for the new format that is no archive
    };
    Problem problem = Problem::None;
    std::optional<ResolvedSource> source;
    std::vector<SourceCandidate> candidates;
    SourceKind dataKind = SourceKind::New;
    std::string given;    // what was given (bytes)
    std::string display;  // the same as the user reads it
    // What the given names on disk, as the window's checks ask it: a folder that is not hidden,
    // and whether it holds an Item.dat of its own.
    bool folder = false;
    bool ownItemFile = false;
};

// Resolves a source. `selected` is the window's format; the command line gives none, and then a
// file is the old format's tree file, a folder the tree (or the trees) found by the one choice of
// the tree (tree_choice.h), and an archive's content says its format.
SourceResolution ResolveSource(const std::string& given, std::optional<SourceKind> selected);

// Runs one export of a resolved source (see Export).
ExportSummary Export(const ResolvedSource& source, const std::string& destination,
                     ExportObserver* observer = nullptr);

}  // namespace piko
