// What the main window decides, without a toolkit: a view that records what it was asked to show
// and a judge of sources that answers from a table, so that each rule reads as a table of cases.
#include "window_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "archive_names.h"
#include "spoken_caption.h"
#include "test_support.h"

namespace piko::test {
namespace {

const std::string kSpecify = "ファイルまたはフォルダを指定してください。";
const std::string kNoFolder = "エクスポートするフォルダが見つかりません。";
const std::string kNoTreeFile = "PIKOツリー情報ファイルが見つかりません。";
const std::string kWrong = "エクスポートするフォルダが間違っています。";

class FakeView : public WindowView {
  public:
    void ShowFormat(SourceKind kind) override { formats.push_back(kind); }
    std::string SourceText() const override { return source; }
    void SetSourceText(const std::string& path) override { source = path; }
    std::string DestinationText() const override { return destination; }
    void SetDestinationText(const std::string& path) override { destination = path; }
    MessageAnswer ShowBox(const WindowMessage& message) override {
        boxes.push_back(message);
        if (message.style != MessageStyle::YesNoDefaultNo) return MessageAnswer::Ok;
        if (answers.empty()) return MessageAnswer::No;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseTree(const std::vector<std::string>& candidates) override {
        offered = candidates;
        return choice;
    }

    std::vector<SourceKind> formats;
    std::string source;
    std::string destination;
    std::vector<WindowMessage> boxes;
    std::deque<MessageAnswer> answers;
    std::vector<std::string> offered;
    std::optional<std::string> choice;
};

// The sources of the tables below and what the judge says of each; any other path is missing.
const SourceFacts kArchive{true, true, true, false, false};
const SourceFacts kTree{false, true, false, true, true};          // holds an Item.dat
const SourceFacts kPlainFolder{false, true, false, true, false};  // does not
const SourceFacts kHiddenFolder{false, false, false, true, true};
const SourceFacts kFile{false, true, true, false, false};
const SourceFacts kHiddenFile{false, false, true, false, false};

SourceFacts Judge(const std::string& path) {
    static const std::map<std::string, SourceFacts> known = {
        {"a.zip", kArchive},        {"tree", kTree},  {"plain", kPlainFolder},
        {".hidden", kHiddenFolder}, {"t.pkr", kFile}, {".t.pkr", kHiddenFile},
        {"   ", kPlainFolder},
    };
    const auto found = known.find(path);
    return found == known.end() ? SourceFacts{} : found->second;
}

class WindowModelTest : public ::testing::Test {
  protected:
    WindowModelTest() { model.SelectListItem(0); }
    void use(SourceKind kind) {
        model.SelectFormat(kind);
        view.formats.clear();
    }

    FakeView view;
    WindowModel model{view, Judge};
};

TEST_F(WindowModelTest, EveryFormatChoiceShowsItsStateAndEmptiesOnlyTheSource) {
    struct Step {
        const char* what;
        std::function<void()> act;
        std::optional<SourceKind> shown;  // nothing: no change at all
        SourceKind after;
    };
    const std::vector<Step> steps = {
        {"list: old", [&] { model.SelectListItem(1); }, SourceKind::Old, SourceKind::Old},
        {"list: nothing", [&] { model.SelectListItem(-1); }, std::nullopt, SourceKind::Old},
        {"list: past the end", [&] { model.SelectListItem(2); }, std::nullopt, SourceKind::Old},
        {"menu: old again", [&] { model.SelectFormat(SourceKind::Old); }, SourceKind::Old,
         SourceKind::Old},
        {"menu: new", [&] { model.SelectFormat(SourceKind::New); }, SourceKind::New,
         SourceKind::New},
        {"list: new again", [&] { model.SelectListItem(0); }, SourceKind::New, SourceKind::New},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        view.formats.clear();
        view.source = "source";
        view.destination = "destination";
        step.act();
        EXPECT_EQ(model.Format(), step.after);
        EXPECT_EQ(view.destination, "destination");
        if (step.shown) {
            EXPECT_EQ(view.formats, std::vector<SourceKind>{*step.shown});
            EXPECT_EQ(view.source, "");
        } else {
            EXPECT_TRUE(view.formats.empty());
            EXPECT_EQ(view.source, "source");
        }
    }
    EXPECT_TRUE(view.boxes.empty());
}

TEST_F(WindowModelTest, RunStopsAtTheFirstFailedCheckOrStartsTheExportUnderTheNameWithFk) {
    struct Case {
        SourceKind kind;
        std::string source;
        std::string destination;
        std::string error;  // empty: the export starts
    };
    const std::vector<Case> cases = {
        {SourceKind::New, "", "", kSpecify},
        {SourceKind::Old, "", "", kSpecify},
        {SourceKind::New, "tree", "", kSpecify},
        {SourceKind::Old, "", "out", kSpecify},
        {SourceKind::New, "missing", "", kSpecify},  // the empty box comes first
        {SourceKind::New, "missing", "out", kNoFolder},
        {SourceKind::New, ".hidden", "out", kNoFolder},
        {SourceKind::New, "   ", "out", ""},  // only spaces is not empty
        {SourceKind::New, "tree", "out", ""},
        {SourceKind::New, "plain", "out", ""},  // its sub-folders are the export's business
        {SourceKind::New, "t.pkr", "out", ""},  // a file passes the folder check
        {SourceKind::New, "a.zip", "out.FK", ""},
        {SourceKind::Old, "t.pkr", "out.fk", ""},
        {SourceKind::Old, ".t.pkr", "out", ""},  // a hidden tree file can be read
        {SourceKind::Old, "a.zip", "out", ""},
        {SourceKind::Old, "tree", "out", kNoTreeFile},
        {SourceKind::Old, "missing.pkr", "out", kNoTreeFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        use(c.kind);
        view.source = c.source;
        view.destination = c.destination;
        view.boxes.clear();
        const std::optional<ExportRequest> request = model.Run();
        if (c.error.empty()) {
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(*request,
                      (ExportRequest{c.kind, c.source, WithDocumentExtension(c.destination)}));
            EXPECT_TRUE(view.boxes.empty());
        } else {
            EXPECT_FALSE(request.has_value());
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].text, c.error);
            EXPECT_EQ(view.boxes[0].title, "エラー");
            EXPECT_EQ(view.boxes[0].style, MessageStyle::Error);
        }
        // The boxes keep what the user typed.
        EXPECT_EQ(view.source, c.source);
        EXPECT_EQ(view.destination, c.destination);
    }
}

TEST_F(WindowModelTest, AnExistingDocumentIsOverwrittenOnlyAfterAYes) {
    TempDir dir;
    // The question names the document as the user reads it, also a name in Windows bytes.
    const std::string cp932Name = "\x95\x5C.fk";  // 表.fk
    WriteFile(dir / "out.fk", "old");
    WriteFile(dir / cp932Name, "old");
    WriteFile(dir / "out", "plain file");  // the typed name without ".fk" plays no part
    struct Case {
        std::string typed;
        std::string shownInQuestion;
        std::deque<MessageAnswer> answers;
        bool starts;
    };
    const std::vector<Case> cases = {
        {dir / "out", dir / "out.fk", {MessageAnswer::No}, false},
        {dir / "out", dir / "out.fk", {MessageAnswer::Yes}, true},
        {dir / "out.fk", dir / "out.fk", {MessageAnswer::Ok}, false},
        {dir / cp932Name, dir / "表.fk", {MessageAnswer::Yes}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        view.source = "tree";
        view.destination = c.typed;
        view.boxes.clear();
        view.answers = c.answers;
        const std::optional<ExportRequest> request = model.Run();
        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_EQ(view.boxes[0].text,
                  c.shownInQuestion + " ファイルは既に存在します。\r\n上書きしますか?");
        EXPECT_EQ(view.boxes[0].title, "上書き確認");
        EXPECT_EQ(view.boxes[0].style, MessageStyle::YesNoDefaultNo);
        EXPECT_EQ(request.has_value(), c.starts);
        if (request) {
            EXPECT_EQ(request->destination, WithDocumentExtension(c.typed));
        }
    }
    EXPECT_EQ(ReadFile(dir / "out.fk"), "old");
}

TEST(DocumentExtension, IsAppendedUnlessTheLastThreeCharactersAreFkInAnyCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.fk", "a.fk"},
        {"a.Fk", "a.Fk"},
        {"a.FK", "a.FK"},
        {"a.fK", "a.fK"},
        {"a", "a.fk"},
        {"", ".fk"},
        {"fk", "fk.fk"},
        {"k", "k.fk"},
        {".fk", ".fk"},
        {"a.fkx", "a.fkx.fk"},
        {"a.fk ", "a.fk .fk"},
        {"a.pkr", "a.pkr.fk"},
        {"a.ｆｋ", "a.ｆｋ.fk"},  // full-width letters are no extension
        {"dir.fk/a", "dir.fk/a.fk"},
        {"\x95\x5C.fk", "\x95\x5C.fk"},  // a name in Windows bytes
        {"\x95\x5C", "\x95\x5C.fk"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(WithDocumentExtension(path), expected) << path;
    }
}

TEST_F(WindowModelTest, APickedSourceIsTakenOnlyWhereTheFormatCanUseIt) {
    struct Case {
        SourceKind kind;
        std::string picked;
        bool taken;  // otherwise the warning, or nothing for a cancel
    };
    const std::vector<Case> cases = {
        {SourceKind::New, "tree", true},     {SourceKind::New, "a.zip", true},
        {SourceKind::New, "plain", false},  // only its sub-folders hold an Item.dat
        {SourceKind::New, "t.pkr", false},  // a file that is no archive
        {SourceKind::New, "missing", false}, {SourceKind::Old, "t.pkr", true},
        {SourceKind::Old, "a.zip", true},    {SourceKind::New, "", false},
        {SourceKind::Old, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        use(c.kind);
        view.source = "previous";
        view.boxes.clear();
        model.TakePickedSource(c.picked);
        EXPECT_EQ(view.source, c.taken ? c.picked : "previous");
        if (c.taken || c.picked.empty()) {
            EXPECT_TRUE(view.boxes.empty());
        } else {
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].text, kWrong);
            EXPECT_EQ(view.boxes[0].title, "警告");
            EXPECT_EQ(view.boxes[0].style, MessageStyle::Exclamation);
        }
    }
}

TEST_F(WindowModelTest, ADropIsTakenAsThePickersWouldOrRefusedWithItsReason) {
    struct Case {
        SourceKind kind;
        DropBox box;
        std::string path;
        std::string expected;  // the box afterwards
        std::string warning;   // empty: none
    };
    const auto S = DropBox::Source;
    const auto D = DropBox::Destination;
    const std::vector<Case> cases = {
        {SourceKind::New, S, "tree", "tree", ""},
        {SourceKind::New, S, "a.zip", "a.zip", ""},
        {SourceKind::New, S, "plain", "previous", kWrong},
        {SourceKind::New, S, "t.pkr", "previous", kWrong},
        {SourceKind::New, S, "missing\x95", "previous",
         "ドロップされたファイルまたはフォルダが見つかりません: missing\\x95"},
        {SourceKind::Old, S, "t.pkr", "t.pkr", ""},
        {SourceKind::Old, S, "a.zip", "a.zip", ""},
        {SourceKind::Old, S, "tree", "previous",
         "フォルダはPIKOツリー情報ファイルとして使えません。"},
        {SourceKind::Old, S, "missing", "previous",
         "ドロップされたファイルまたはフォルダが見つかりません: missing"},
        {SourceKind::New, D, "book", "book.fk", ""},
        {SourceKind::Old, D, "t.pkr", "t.pkr.fk", ""},
        {SourceKind::New, D, "tree", "previous", "フォルダはFennickファイルとして使えません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        use(c.kind);
        std::string& box = c.box == S ? view.source : view.destination;
        box = "previous";
        view.boxes.clear();
        model.TakeDrop(c.box, c.path);
        EXPECT_EQ(box, c.expected);
        if (c.warning.empty()) {
            EXPECT_TRUE(view.boxes.empty());
        } else {
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].text, c.warning);
            EXPECT_EQ(view.boxes[0].title, "警告");
            EXPECT_EQ(view.boxes[0].style, MessageStyle::Exclamation);
        }
    }
}

TEST_F(WindowModelTest, ThePickersOfferTheFormatsFilesAndEveryArchiveNameTheEngineKnows) {
    const PickerFilter archives = ArchiveFilter();
    for (const std::string_view ending : ArchiveNameEndings()) {
        EXPECT_NE(archives.pattern.find("*" + std::string(ending)), std::string::npos) << ending;
    }
    EXPECT_EQ(archives.description, "アーカイブ(" + archives.pattern + ")");

    const SourcePicker folder = model.SourcePickerFor();
    EXPECT_EQ(folder.kind, SourcePicker::Kind::Folder);
    EXPECT_EQ(folder.title, "エクスポートするフォルダを選択してください。");
    EXPECT_EQ(folder.flags, 2);
    EXPECT_EQ(folder.filters, std::vector<PickerFilter>{archives});

    use(SourceKind::Old);
    const SourcePicker open = model.SourcePickerFor();
    EXPECT_EQ(open.kind, SourcePicker::Kind::OpenFile);
    EXPECT_EQ(open.filters,
              (std::vector<PickerFilter>{{"PIKOツリー情報ファイル(*.pkr)", "*.pkr"}, archives}));
    EXPECT_EQ(DocumentFilter(), (PickerFilter{"Fennickファイル(*.fk)", "*.fk"}));

    model.TakePickedDestination("book");
    EXPECT_EQ(view.destination, "book.fk");
    model.TakePickedDestination("");  // cancelled
    EXPECT_EQ(view.destination, "book.fk");
}

TEST_F(WindowModelTest, AfterAnExportTheChosenTreeIsExportedNextOrTheOutcomeIsTold) {
    view.source = "a.zip";
    view.destination = "out";
    ASSERT_TRUE(model.Run().has_value());

    ExportReport several;
    several.candidates = {"a.zip/A/T", "a.zip/B/T"};
    view.choice = "a.zip/B/T";
    EXPECT_EQ(model.ExportEnded(several), (ExportRequest{SourceKind::New, "a.zip/B/T", "out.fk"}));
    EXPECT_EQ(view.offered, several.candidates);
    EXPECT_EQ(view.source, "a.zip/B/T");
    EXPECT_TRUE(view.boxes.empty());

    view.choice.reset();  // cancelled: nothing more
    EXPECT_FALSE(model.ExportEnded(several).has_value());
    EXPECT_TRUE(view.boxes.empty());

    ExportReport done;
    done.title = "完了";
    done.text = "エクスポートしました｡";
    done.counts = "counts";
    done.inexactNote = "inexact";
    done.inexactFolders = {"A?", "B?"};
    done.unreadableNote = "unreadable";
    done.unreadable = {"C"};
    EXPECT_FALSE(model.ExportEnded(done).has_value());
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, done.text);
    EXPECT_EQ(view.boxes[0].title, done.title);
    EXPECT_EQ(view.boxes[0].style, MessageStyle::Information);
    EXPECT_EQ(view.boxes[0].extras.informativeText, "counts\ninexact\nunreadable");
    // Each list under its own heading.
    EXPECT_EQ(view.boxes[0].extras.details,
              "「?」に置き換えて書き込んだフォルダ名:\nA?\nB?\n\n"
              "読み込めなかったファイルとフォルダ:\nC");
}

// The judge on real entries, a name in Windows bytes among them.
TEST(JudgeSource, TellsArchivesTreesFoldersAndFilesApart) {
    TempDir dir;
    const std::string cp932Tree = dir / "\x83\x5C\x83\x74\x83\x67";  // ソフト
    WriteFile(cp932Tree + "/Item.dat", "x\ty\r\n");
    WriteFile(dir / "tree/Item.dat", "x\ty\r\n");
    WriteFile(dir / ".hidden/Item.dat", "x\ty\r\n");
    WriteFile(dir / "plain/sub/Item.dat", "x\ty\r\n");
    WriteFile(dir / "t.pkr", "A\r\n");
    WriteFile(dir / "notes.zip", "not an archive");
    struct Case {
        std::string path;
        SourceFacts facts;
    };
    std::vector<Case> cases = {
        {dir / "tree", kTree},
        {cp932Tree, kTree},
        {dir / ".hidden", kHiddenFolder},
        {dir / "plain", kPlainFolder},
        {dir / "t.pkr", kFile},
        {dir / "notes.zip", kFile},
        {dir / "missing", {}},
        {"", {}},
    };
    if (!FindTool("bsdtar").empty()) {
        RunTool(dir.path(), {"bsdtar", "-czf", "a.tgz", "tree"});
        cases.push_back({dir / "a.tgz", kArchive});
        cases.push_back({dir / "a.tgz/tree", {true, false, false, false, false}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SourceFacts facts = JudgeSource(c.path);
        EXPECT_EQ(facts.archive, c.facts.archive);
        EXPECT_EQ(facts.folderOrFile, c.facts.folderOrFile);
        EXPECT_EQ(facts.readableFile, c.facts.readableFile);
        EXPECT_EQ(facts.folder, c.facts.folder);
        EXPECT_EQ(facts.holdsItemFile, c.facts.holdsItemFile);
    }
}

TEST(SpokenCaption, LeavesTheAccessKeyOut) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PIKOツリー情報フォルダ(&C):", "PIKOツリー情報フォルダ"},
        {"参照(&R)", "参照"},
        {"PIKOベータ版のデータをエクスポート (&B)", "PIKOベータ版のデータをエクスポート"},
        {"エクスポートするデータ(&D):", "エクスポートするデータ"},
        {"&Run", "Run"},
        {"A&&B", "A&B"},
        {"A&&B(&C)", "A&B"},
        {"(&)", "()"},  // no key in the parentheses: only the mark goes
        {"(&CD)", "(CD)"},
        {"end&", "end&"},
        {"none", "none"},
        {"", ""},
    };
    for (const auto& [caption, spoken] : cases) {
        EXPECT_EQ(SpokenCaption(caption), spoken) << caption;
    }
}

}  // namespace
}  // namespace piko::test
