#include "archive_export.h"

#include <algorithm>

#include "archive_choice.h"
#include "archive_names.h"
#include "archive_pass.h"
#include "archive_reader.h"
#include "archive_source_tree.h"
#include "archive_spool.h"
#include "archive_tree.h"
#include "export_error.h"
#include "file_system.h"
#include "new_piko.h"
#include "old_piko.h"

namespace piko {

namespace {

// The chosen tree, walked from the spool by the walkers of the export from disk.
void WriteChosenTree(const ArchiveTree& tree, const ArchiveSpool& spool, const std::string& archive,
                     const TreeChoice& choice, DocumentSink& document, ExportRun& run,
                     ArchiveProgress& progress) {
    if (choice.kind == SourceKind::New) {
        ArchiveSourceTree source(tree, spool, archive, choice.node, run, progress);
        WalkNewTree(source, document, run);
        return;
    }
    const std::string& name = tree[choice.node].name;
    ArchiveSourceTree source(tree, spool, archive, tree[choice.node].parent, run, progress);
    SourceFile file = source.Open(SourceTree::kTop, name, true);
    if (!file.bytes) {
        throw ExportError(ExportError::Operation::ReadSource, source.PathOf(SourceTree::kTop, name),
                          file.error);
    }
    WalkOldTree(source, std::move(file), source.PathOf(SourceTree::kTop, name), document, run);
}

}  // namespace

std::optional<ArchiveSource> FindArchive(const std::string& source) {
    std::size_t end = source.size();
    while (end > 0) {
        const std::string prefix = source.substr(0, end);
        if (const auto entry = fs::Look(prefix)) {
            if (entry->kind != fs::Kind::File || !IsArchive(prefix)) return std::nullopt;
            const std::size_t rest = std::min(end + 1, source.size());
            return ArchiveSource{prefix, source.substr(rest)};
        }
        const std::size_t slash = source.rfind('/', end - 1);
        if (slash == std::string::npos) break;
        end = slash;
        while (end > 0 && source[end - 1] == '/') --end;
    }
    return std::nullopt;
}

void RefuseFalseArchive(const std::string& source) {
    const auto entry = fs::Look(source);
    if (!entry || entry->kind != fs::Kind::File || !LooksLikeArchive(LastName(source))) return;
    fs::OpenedFile file = fs::OpenFile(source);
    if (!file.fd) return;  // told as the file it is
    // The library says what it finds: no archive, a piece of a split one, a damaged one.
    ArchiveReader reader(std::move(file.fd), source, nullptr);
    throw ExportError::InArchive(ExportError::Operation::NotAnArchive, source, std::string());
}

void ExportArchiveData(const ArchiveSource& source, std::optional<SourceKind> kind,
                       DocumentSink& document, const SourceGuard& guard, ExportRun& run) {
    fs::OpenedFile file = fs::OpenFile(source.archive);
    if (!file.fd) throw ExportError(ExportError::Operation::ReadSource, source.archive, file.error);
    if (guard.IsDocument(file.entry.identity)) {
        throw ExportError(ExportError::Operation::SourceIsDestination, source.archive, 0);
    }
    ArchiveProgress progress(run, file.entry.size);
    progress.Read(0);
    ArchiveTree tree;
    ArchiveSpool spool;
    std::string nested;
    {
        ArchiveReader reader(std::move(file.fd), source.archive, &run);
        nested =
            ReadArchive(reader, tree, spool, NameKeys(PathNames(source.inside)), progress, run);
    }
    const TreeChoice choice = ChooseTree(tree, spool, run, progress, source, kind, nested);
    WriteChosenTree(tree, spool, source.archive, choice, document, run, progress);
}

}  // namespace piko
