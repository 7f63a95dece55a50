// The document's syntax: the blocks as the writer lays them out, and how it hands them on.
#include "document_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "test_support.h"

namespace piko {
namespace {

using test::CrLf;

// Keeps every piece it is given, as it was given.
struct MemorySink : ByteSink {
    void Write(std::string_view bytes) override { pieces.emplace_back(bytes); }
    std::string bytes() const {
        std::string all;
        for (const std::string& piece : pieces) all += piece;
        return all;
    }
    std::vector<std::string> pieces;
};

TEST(DocumentWriter, BlocksAreWrittenAsTheyCame) {
    MemorySink sink;
    DocumentWriter writer(sink);
    writer.StartDocument();
    writer.AppendFolderBlock(0, "A");
    writer.AppendFolderBlock(12, "Name with = [brackets] \"quotes\"\tand TAB ");
    writer.AppendFolderBlock(40000, "\x95\x5C");
    writer.WriteItem({"t", "u", ""});
    writer.WriteItem({" a \"b\" ", "", "say \"hi\""});
    writer.Flush();
    EXPECT_EQ(writer.folders(), 3u);
    EXPECT_EQ(writer.pages(), 2u);
    EXPECT_EQ(sink.bytes(), CrLf({"# Fennick Document 1",
                                  "",  //
                                  "[Folder]",
                                  "Level=0",
                                  "Name=A",
                                  "",  //
                                  "[Folder]",
                                  "Level=12",  //
                                  "Name=Name with = [brackets] \"quotes\"\tand TAB ",
                                  "",  //
                                  "[Folder]",
                                  "Level=40000",
                                  "Name=\x95\x5C",
                                  "",  //
                                  "[Item]",
                                  "Title=t",
                                  "URL=u",
                                  "",  //
                                  "[Item]",
                                  "Title= a \"b\" ",
                                  "URL=",  //
                                  "Memo=\"say \"hi\"\"",
                                  ""}));
}

// The sink gets the document in large pieces of whole blocks, and nothing before it is asked to
// flush or the buffer is full; a header alone is the header and its empty line.
TEST(DocumentWriter, HeaderAloneAndManyItemsAcrossTheBuffer) {
    {
        MemorySink sink;
        DocumentWriter writer(sink);
        writer.StartDocument();
        EXPECT_TRUE(sink.pieces.empty());
        writer.Flush();
        writer.Flush();
        EXPECT_EQ(sink.pieces, std::vector<std::string>{test::kHeaderOnly});
    }
    MemorySink sink;
    test::Golden expected;
    DocumentWriter writer(sink);
    writer.StartDocument();
    for (int i = 0; i < 30000; ++i) {
        const std::string n = std::to_string(i);
        const std::string memo = i % 3 == 0 ? "" : "memo " + n;
        const std::string address = "http://example.com/" + n;
        writer.WriteItem({n, address, memo});
        expected.Item(n, address, memo);
    }
    writer.Flush();
    EXPECT_EQ(sink.bytes(), expected.bytes());
    EXPECT_GT(sink.pieces.size(), 10u);
    for (std::size_t i = 0; i + 1 < sink.pieces.size(); ++i) {
        EXPECT_GE(sink.pieces[i].size(), 64u * 1024) << "a small piece before the end";
        EXPECT_TRUE(sink.pieces[i].ends_with("\r\n\r\n")) << "a block split between pieces";
    }
}

}  // namespace
}  // namespace piko
