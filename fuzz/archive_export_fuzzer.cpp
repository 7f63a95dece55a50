// A whole export from an archive through the one entry point: the fuzzed bytes are the archive
// file, read by whatever format the library recognises in them. What must hold: the export ends
// in a summary or an error, never otherwise; a completed document is the header and well-formed
// blocks whose counts are the summary's; an error names the archive (or, for the spool, the
// temporary folder) and leaves no document; nothing is left in the scratch folder but the
// input and the document; a stop asked at the n-th question is answered, with no document.
//
// Input: the archive's bytes; optionally, at the very end, "\0STOP\0" and one byte n.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "archive_export.h"
#include "export.h"
#include "export_error.h"
#include "fuzz_support.h"

namespace {

constexpr std::string_view kStop("\0STOP\0", 6);
constexpr std::string_view kHeader = "# Fennick Document 1\r\n\r\n";

struct Counts {
    std::uint64_t folders = 0;
    std::uint64_t pages = 0;
};

// Checks the document's shape; the counts of its blocks.
Counts CountBlocks(const std::string& document) {
    PIKO_CHECK(document.compare(0, kHeader.size(), kHeader) == 0, "the header");
    Counts counts;
    std::string_view rest = std::string_view(document).substr(kHeader.size());
    const auto line = [&]() {
        const std::size_t end = rest.find("\r\n");
        PIKO_CHECK(end != std::string_view::npos, "a line without CR LF");
        const std::string_view text = rest.substr(0, end);
        PIKO_CHECK(text.find('\r') == std::string_view::npos, "a lone CR in a line");
        rest.remove_prefix(end + 2);
        return text;
    };
    while (!rest.empty()) {
        const std::string_view head = line();
        if (head == "[Folder]") {
            PIKO_CHECK(line().substr(0, 6) == "Level=", "Level=");
            PIKO_CHECK(line().substr(0, 5) == "Name=", "Name=");
            PIKO_CHECK(line().empty(), "a folder block's empty line");
            ++counts.folders;
            continue;
        }
        PIKO_CHECK(head == "[Item]", "a line that begins no block: " + std::string(head));
        PIKO_CHECK(counts.folders > 0, "an item before the first folder");
        PIKO_CHECK(line().substr(0, 6) == "Title=", "Title=");
        PIKO_CHECK(line().substr(0, 4) == "URL=", "URL=");
        std::string_view next = line();
        if (!next.empty()) {
            PIKO_CHECK(next.substr(0, 6) == "Memo=\"" && next.back() == '"', "Memo=");
            next = line();
        }
        PIKO_CHECK(next.empty(), "an item block's empty line");
        ++counts.pages;
    }
    return counts;
}

// Stops at the n-th question (never for a negative n), and in any case after kBudget of them:
// a few kilobytes of compressed input can stand for gigabytes, and the run must move on.
class StopAt : public piko::ExportObserver {
  public:
    explicit StopAt(int n) : left_(n) {}
    bool StopRequested() override {
        if (++asked_ > kBudget) return true;
        return left_ >= 0 && left_-- == 0;
    }

  private:
    static constexpr int kBudget = 1000;
    int left_;
    int asked_ = 0;
};

std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") ++count;
        }
        ::closedir(dir);
    }
    return count;
}

void ExportOnce(const std::string& archive, const std::string& document,
                std::optional<piko::SourceKind> kind, int stopAt) {
    ::unlink(document.c_str());
    StopAt observer(stopAt);
    try {
        const piko::ExportSummary summary = piko::Export(kind, archive, document, &observer);
        if (summary.outcome == piko::ExportOutcome::Cancelled) {
            PIKO_CHECK(::access(document.c_str(), F_OK) != 0, "a cancelled export left a document");
            return;
        }
        const Counts counts = CountBlocks(piko::fuzz::ReadBytes(document));
        PIKO_CHECK(counts.folders == summary.folders, "the folders counted");
        PIKO_CHECK(counts.pages == summary.pages, "the pages counted");
    } catch (const piko::ExportError& error) {
        // The temporary file's error names its folder.
        if (error.operation() != piko::ExportError::Operation::ArchiveTemporaryFile) {
            PIKO_CHECK(error.path() == archive, "the error names the archive: " + error.path());
        }
        PIKO_CHECK(::access(document.c_str(), F_OK) != 0, "a failed export left a document");
    }
    PIKO_CHECK(EntriesIn(piko::fuzz::ScratchDir()) <= 2, "a file was left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = piko::fuzz::Bytes(data, size);
    int stopAt = -1;
    if (input.size() > kStop.size() &&
        input.substr(input.size() - kStop.size() - 1, kStop.size()) == kStop) {
        stopAt = static_cast<unsigned char>(input.back());
        input.remove_suffix(kStop.size() + 1);
    }
    const std::string archive = piko::fuzz::ScratchDir() + "/in.bin";
    const std::string document = piko::fuzz::ScratchDir() + "/out.fk";
    piko::fuzz::WriteBytes(archive, input);
    // Only an input that is an archive goes this way; anything else is a tree file, which the
    // old-format target fuzzes.
    if (piko::FindArchive(archive)) {
        ExportOnce(archive, document, std::nullopt, stopAt);
        ExportOnce(archive, document, piko::SourceKind::New, -1);
    }
    ::unlink(archive.c_str());
    ::unlink(document.c_str());
    return 0;
}
