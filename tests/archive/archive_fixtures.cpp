/*
 * Makes the inputs of the archive tests and catches the errors they expect. A test writes the
 * sample tree with WriteSample, packs it with RunTool and exports the result, or has ExportErrorOf
 * do the export when it must fail. RunTool finds its program through FindTool and fails the test
 * when there is none, so a test that would rather skip asks FindTool first.
 */
#include "archive_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "cp932.h"
#include "test_support.h"

namespace piko::test {

// Looks in three fixed folders and not in PATH. The name asked for is tried in all of them before
// its substitute, so 7z in /usr/local/bin wins over 7zz in /usr/bin.
std::string FindTool(const std::string& name) {
    // Debian's 7zip installs 7zz (p7zip-full 7z); jlha-utils installs jlha, and lha where it is
    // the chosen alternative.
    std::vector<std::string> names{name};
    if (name == "7z") names.push_back("7zz");
    if (name == "lha") names.push_back("jlha");
    for (const std::string& candidate : names) {
        for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
            const std::string path = std::string(folder) + "/" + candidate;
            if (::access(path.c_str(), X_OK) == 0) return path;
        }
    }
    return std::string();
}

// The ASSERT lines leave only this function: after a failure the calling test runs on. The command
// must not be empty, as its first word is looked up and replaced by the full path.
void RunTool(const std::string& folder, const std::vector<std::string>& command) {
    const std::string tool = FindTool(command[0]);
    ASSERT_FALSE(tool.empty()) << command[0] << " is not installed";
    // Java (jlha) keeps its performance counters in /tmp unless told not to.
    std::vector<std::string> arguments{"LC_ALL=C.UTF-8", "JAVA_TOOL_OPTIONS=-XX:-UsePerfData",
                                       tool};
    arguments.insert(arguments.end(), command.begin() + 1, command.end());
    const ProcessResult result =
        RunProgram("/usr/bin/env", arguments, {.workingFolder = folder, .timeoutSeconds = 120});
    ASSERT_EQ(result.status, 0) << command[0] << ": " << result.out << result.err;
}

std::string Spelled(const std::string& utf8, bool asUtf8) {
    return asUtf8 ? utf8 : cp932::FromUtf8(utf8);
}

void WriteSample(const std::string& root, bool asUtf8) {
    const auto at = [&](const std::vector<std::string>& names) {
        std::string path = root;
        for (const std::string& name : names) path += "/" + Spelled(name, asUtf8);
        return path;
    };
    // Contents are CP932 even where asUtf8 leaves the names in UTF-8.
    const auto text = [](const std::vector<std::string>& lines) {
        std::vector<std::string> cp932;
        for (const std::string& line : lines) cp932.push_back(cp932::FromUtf8(line));
        return CrLf(cp932);
    };
    // Long enough that the archivers compress it rather than store it.
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back("ページ" + std::to_string(i) + "\thttp://example.jp/" + std::to_string(i) +
                       "\t\t\t\t\t\t\t\t\t\tメモ " + std::to_string(i % 7));
    }
    const std::string tree = "ツリー情報";
    WriteFile(at({"PIKO", tree, "ニュース", "Item.dat"}),
              text({"毎日\thttp://news.example.jp/\t\t\t\t\t\t\t\t\t\t毎朝読む"}));
    WriteFile(at({"PIKO", tree, "ニュース", "天気", "Item.dat"}), text(many));
    // 表 is 95 5C in CP932, so the contents hold a backslash byte too.
    WriteFile(at({"PIKO", tree, "ソフト", "Item.dat"}),
              text({"表\thttp://a.example.jp/\t\t\t\t\t\t\thttp://b.example.jp/"}));
    WriteFile(at({"PIKO", tree, "abc", "Item.dat"}), text({"x\thttp://x/"}));
    // ABD gets no Item.dat of its own, only its subfolder does.
    WriteFile(at({"PIKO", tree, "ABD", "中間", "Item.dat"}), text({"y\thttp://y/"}));
    WriteFile(at({"PIKO", tree, "Item.dat"}), text({"never\thttp://never/"}));
    // Four names but three lists below: 空 has no .pli.
    WriteFile(at({"PIKO", "ブックマーク.pkr"}), text({"ニュース", "  天気", "ソフト", "空"}));
    WriteFile(at({"PIKO", "ニュース.pli"}),
              text({"<NAME>:毎日", "<URL>:http://news.example.jp/", "<COMM>:毎朝読む"}));
    WriteFile(at({"PIKO", "天気.pli"}), text({"<NAME>:晴れ", "<URL>:http://tenki/", "<COMM>:"}));
    WriteFile(at({"PIKO", "ソフト.pli"}),
              text({"<NAME>:表", "<URL>:http://a/", "<OPTI>:Brows=http://b.example.jp/,x"}));
}

std::optional<ExportError> ExportErrorOf(const std::string& source, const std::string& document,
                                         std::optional<SourceKind> kind) {
    try {
        Export(kind, source, document);
    } catch (const ExportError& error) {
        // A document left at this path by an earlier export fails this too, so pass a path not yet
        // written.
        EXPECT_NE(::access(document.c_str(), F_OK), 0) << "a document was left";
        return error;
    }
    ADD_FAILURE() << "no error for " << source;
    return std::nullopt;
}

}  // namespace piko::test
