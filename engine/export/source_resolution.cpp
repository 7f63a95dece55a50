#include "source_resolution.h"

#include <cerrno>

#include "archive_export.h"
#include "archive_reader.h"
#include "cp932.h"
#include "disk_tree.h"
#include "export_run.h"
#include "file_probes.h"
#include "file_system.h"
#include "tree_choice.h"

namespace piko {

namespace {

using Problem = SourceResolution::Problem;

// The choice reads nothing but listings: no file is the document.
class NoDocument final : public SourceGuard {
  public:
    bool IsDocument(const fs::Identity&) const override { return false; }
    const std::optional<fs::Identity>& existingDestination() const override { return none_; }
    const std::string& destination() const override { return empty_; }

  private:
    std::optional<fs::Identity> none_;
    std::string empty_;
};

std::string Display(const std::string& bytes) { return cp932::ForDisplay(bytes); }

SourceResolution Resolved(ResolvedSource source) {
    SourceResolution resolution;
    resolution.display = source.display;
    resolution.source = std::move(source);
    return resolution;
}

SourceResolution Refused(Problem problem, const std::string& given) {
    SourceResolution resolution;
    resolution.problem = problem;
    resolution.given = given;
    resolution.display = Display(given);
    return resolution;
}

ResolvedSource OnDisk(SourceKind kind, std::string path) {
    ResolvedSource source;
    source.kind = kind;
    source.display = Display(path);
    source.path = std::move(path);
    return source;
}

// The trees the one choice finds in a folder on disk, as sources on disk.
std::vector<SourceCandidate> TreesIn(const std::string& folder, std::optional<SourceKind> kind) {
    fs::Opened opened = fs::OpenFolder(folder);
    if (!opened.fd) return {};
    std::size_t length = folder.size();
    if (length > 1) {
        while (length > 0 && fs::IsPathSeparator(folder[length - 1])) --length;
    }
    const std::string top = folder.substr(0, length);
    NoDocument guard;
    ExportRun run(nullptr);
    DiskTree tree(std::move(opened.fd), top, top + "/", guard, run);
    std::vector<SourceCandidate> candidates;
    for (const TreeCandidate& candidate : FindTrees(tree, kind, true)) {
        std::string source = PathOfCandidate(tree, candidate);
        candidates.push_back(SourceCandidate{candidate.kind, source, Display(source)});
    }
    return candidates;
}

SourceResolution ResolveFolder(const std::string& given, std::optional<SourceKind> selected) {
    std::vector<SourceCandidate> trees = TreesIn(given, selected);
    if (trees.size() == 1) return Resolved(OnDisk(trees[0].kind, trees[0].source));
    if (trees.size() > 1) {
        SourceResolution resolution = Refused(Problem::SeveralTrees, given);
        resolution.candidates = std::move(trees);
        return resolution;
    }
    if (selected) {
        const SourceKind other = *selected == SourceKind::New ? SourceKind::Old : SourceKind::New;
        if (!TreesIn(given, other).empty()) {
            SourceResolution resolution = Refused(Problem::OtherFormat, given);
            resolution.dataKind = other;
            return resolution;
        }
    }
    // Nothing found near the top: a tree whose item folders lie deeper is still the tree as
    // named, and the walk finds them.
    if (selected != SourceKind::Old) return Resolved(OnDisk(SourceKind::New, given));
    return Refused(Problem::NoPikoData, given);
}

}  // namespace

SourceResolution ResolveSource(const std::string& given, std::optional<SourceKind> selected) {
    if (given.empty()) return Refused(Problem::NotFound, given);
    if (const auto archive = FindArchive(given)) {
        // A hidden archive is not found, as any hidden source.
        if (IsHiddenName(archive->archive)) return Refused(Problem::NotFound, given);
        ResolvedSource source;
        source.where = ResolvedSource::Where::Archive;
        source.kind = selected;
        source.path = archive->archive;
        source.inside = archive->inside;
        source.display = Display(given);
        return Resolved(std::move(source));
    }
    if (selected == SourceKind::Old) {
        // The window's old format takes a tree file it can open, a hidden one too (its open
        // dialog shows them); a file it cannot open is not found.
        if (FileExists(given)) return Resolved(OnDisk(SourceKind::Old, given));
        if (ExistsAsFile(given)) return Refused(Problem::NotFound, given);
    }
    if (ExistsAsFile(given)) {
        // A file that is no archive is a tree file, as the old format has it; the new format's
        // source is a folder.
        if (selected == SourceKind::New) return Refused(Problem::NotATree, given);
        return Resolved(OnDisk(SourceKind::Old, given));
    }
    if (!ExistsAsFolder(given)) {
        const auto entry = fs::Look(given);
        const bool other = entry && entry->kind == fs::Kind::Other && !IsHiddenName(given);
        return Refused(other ? Problem::NotAFile : Problem::NotFound, given);
    }
    // A folder with an Item.dat of its own is a tree as it stands (as the window asks of it),
    // known without listing anything.
    const auto item = fs::Look(given + "/Item.dat");
    const bool ownItemFile = item && item->kind == fs::Kind::File;
    SourceResolution resolution = selected != SourceKind::Old && ownItemFile
                                      ? Resolved(OnDisk(SourceKind::New, given))
                                      : ResolveFolder(given, selected);
    resolution.folder = true;
    resolution.ownItemFile = ownItemFile;
    return resolution;
}

}  // namespace piko
