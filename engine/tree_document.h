// The Fennick tree document: its header, folder blocks and item blocks, every line ended by
// CR LF. Values are written as the caller passes them, byte for byte. The document is named by
// its path alone and is open only inside one writer call (or one ItemBlockWriter).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace piko {

inline constexpr std::string_view kDocumentHeader = "# Fennick Document 1";

// Creates the document, or empties an existing one, and writes the header and an empty line.
// Raises ExportError (CreateDocument) on failure.
void StartDocument(const std::string& documentPath);

// Appends "[Folder]", "Level=" level, "Name=" name and an empty line. Raises ExportError
// (AppendDocument) on failure, also when the document has vanished since it was started.
void AppendFolderBlock(const std::string& documentPath, std::int64_t level, std::string_view name);

// All the item blocks of one source file, through one appending stream.
class ItemBlockWriter {
  public:
    explicit ItemBlockWriter(const std::string& documentPath);
    ~ItemBlockWriter();
    ItemBlockWriter(const ItemBlockWriter&) = delete;
    ItemBlockWriter& operator=(const ItemBlockWriter&) = delete;

    // "[Item]", the title line, the URL line, the memo line when it is not empty, an empty line.
    void WriteItem(std::string_view titleLine, std::string_view urlLine, std::string_view memoLine);
    // Writes what is buffered and closes the document; raises ExportError on failure.
    void Close();

  private:
    void Flush();

    std::string path_;
    int fd_ = -1;
    std::string pending_;
};

}  // namespace piko
