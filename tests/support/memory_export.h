// An export whose document is written into memory: the walk of a tree on disk or in an archive
// as the export runs it, without a destination, with what its run noted.
#pragma once

#include <string>

#include "export_run.h"

namespace piko::test {

struct MemoryExport {
    std::string document;
    ExportRun run{nullptr};
};

void ExportNewToMemory(const std::string& treeFolder, MemoryExport& out);
void ExportOldToMemory(const std::string& treeFile, MemoryExport& out);
// The archive's tree as the archive says (its format and place found as an export finds them).
void ExportArchiveToMemory(const std::string& archive, MemoryExport& out);

}  // namespace piko::test
