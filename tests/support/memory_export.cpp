/*
 * Runs the exports into a string instead of a file. The entry points differ in the walk they pass
 * to ToMemory, which builds the sink, the writer and the guard, runs the walk and moves the
 * collected text into out.document. What the run notes goes straight into out.run, so it is kept
 * even when the walk throws before the document is handed over.
 */
#include "memory_export.h"

#include <optional>

#include "archive_export.h"
#include "document_writer.h"
#include "new_piko.h"
#include "old_piko.h"

namespace piko::test {

namespace {

class StringSink final : public ByteSink {
  public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// Answers that no file is the document and that no destination exists. The accessors return
// references, so the empty values have to be members.
class NoDestination final : public SourceGuard {
  public:
    bool IsDocument(const fs::Identity&) const override { return false; }
    const std::optional<fs::Identity>& existingDestination() const override { return none_; }
    const std::string& destination() const override { return name_; }

  private:
    std::optional<fs::Identity> none_;
    std::string name_;
};

template <typename Walk>
void ToMemory(MemoryExport& out, Walk walk) {
    StringSink sink;
    DocumentWriter document(sink);
    const NoDestination guard;
    walk(document, guard);
    // The writer has to hand over what it still holds before the sink's text is moved away.
    document.Flush();
    out.document = std::move(sink.text);
}

}  // namespace

void ExportNewToMemory(const std::string& treeFolder, MemoryExport& out) {
    ToMemory(out, [&](DocumentSink& document, const SourceGuard& guard) {
        ExportNewData(treeFolder, document, guard, out.run);
    });
}

void ExportOldToMemory(const std::string& treeFile, MemoryExport& out) {
    ToMemory(out, [&](DocumentSink& document, const SourceGuard& guard) {
        ExportOldData(treeFile, document, guard, out.run);
    });
}

void ExportArchiveToMemory(const std::string& archive, MemoryExport& out) {
    ToMemory(out, [&](DocumentSink& document, const SourceGuard& guard) {
        ExportArchiveData(ArchiveSource{archive, ""}, std::nullopt, document, guard, out.run);
    });
}

}  // namespace piko::test
