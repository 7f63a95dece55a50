// What the main window decides, without a toolkit: a view that records what it was asked to show
// and a resolver of sources that answers from a table, so that each rule reads as a table of
// cases.
#include "window_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// These texts are compared whole with what the model puts in its boxes, so a change of wording
// there has to be made here too. The first three are errors of Run; kWrong and kFolderIsNoTreeFile
// are warnings after a pick or a drop.
const std::string kSpecify = "ファイルまたはフォルダを指定してください。";
const std::string kNoFolder = "エクスポートするフォルダが見つかりません。";
const std::string kNoTreeFile = "PIKOツリー情報ファイルが見つかりません。";
const std::string kWrong = "エクスポートするフォルダが間違っています。";
const std::string kFolderIsNoTreeFile = "フォルダはPIKOツリー情報ファイルとして使えません。";
// The resolution's own texts, for the cases only it can tell.
const std::string kPipe =
    "エクスポート元がファイルでもフォルダでもありません: fifo "
    "(パイプや装置からは読み込めません。いったんファイルに保存してから指定してください)";
// Like the pipe and old data texts, this one ends in or contains the path it is about, so it fits
// only the rows whose source is "t.pkr". A row with another path needs a text of its own.
const std::string kFileForNew =
    "PIKOベータ版のエクスポート元はフォルダかアーカイブです。ファイルは読み込めません: t.pkr";
const std::string kOldData =
    "このデータは旧PIKO(ver0.94以前)の形式です。エクスポートするデータに旧PIKO(ver0.94以前)を"
    "選んでください: oldtree";

// Tests play the user by assigning source and destination directly, which calls nothing in the
// model. The records grow across calls, so a loop over cases has to clear those it counts.
class FakeView : public WindowView {
  public:
    // Appends even when the kind is the one already shown, so that a repeated choice can be told
    // from one that was ignored.
    void ShowFormat(SourceKind kind) override { formats.push_back(kind); }
    std::string SourceText() const override { return source; }
    void SetSourceText(const std::string& path) override { source = path; }
    std::string DestinationText() const override { return destination; }
    void SetDestinationText(const std::string& path) override { destination = path; }
    // Records each box before answering it. Only the yes/no question uses up a scripted answer;
    // other boxes get Ok. With no answer left the question gets No, so a question a test did not
    // expect stops the export rather than letting it start.
    MessageAnswer ShowBox(const WindowMessage& message) override {
        boxes.push_back(message);
        if (message.style != MessageStyle::YesNoDefaultNo) return MessageAnswer::Ok;
        if (answers.empty()) return MessageAnswer::No;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Keeps the last offer only and returns the scripted choice unchanged, without checking it
    // against the number of parts.
    std::optional<std::size_t> ChooseTree(const std::string& container, bool archive,
                                          const std::vector<std::string>& parts) override {
        offeredIn = container;
        offeredArchive = archive;
        offered = parts;
        return choice;
    }

    std::vector<SourceKind> formats;
    std::string source;
    std::string destination;
    std::vector<WindowMessage> boxes;
    // Taken from the front, one for each yes/no question.
    std::deque<MessageAnswer> answers;
    std::string offeredIn;
    bool offeredArchive = false;
    std::vector<std::string> offered;
    // An index into the offered parts; empty means the user cancelled. It is not used up by a
    // call, so a test that wants a cancel after a choice has to reset it.
    std::optional<std::size_t> choice;
};

// The sources of the tables below and what they resolve to in each format; any other path is
// missing. "two" holds two trees below it, one of them named in Windows bytes (ソ).
ResolvedSource OnDisk(SourceKind kind, const std::string& path, const std::string& display = "") {
    // Leaves the place of the source (where) and the path inside at their initial values, which is
    // what tells these from the archive sources. Display differs from path only for names whose
    // bytes are not readable text, such as "two/\x83\x5C/T" shown as "two/ソ/T".
    ResolvedSource source;
    source.kind = kind;
    source.path = path;
    source.display = display.empty() ? path : display;
    return source;
}

// Stands in for the real resolver and touches no disk. A path that resolves gets a source and
// leaves the problem at its initial value; the others get a problem and no source. The model's
// rules then follow from problem, folder, ownItemFile and source together.
SourceResolution Resolve(const std::string& path, std::optional<SourceKind> kind) {
    using P = SourceResolution::Problem;
    SourceResolution r;
    r.given = path;
    r.display = path;
    // An empty kind compares unequal to New, so it takes the branches of the old format; only the
    // archive branch passes it on as it came.
    const bool isNew = kind == SourceKind::New;
    // Marks the path as a folder even where a problem is set as well. The model needs both: a
    // folder dropped in the old format is told that folders cannot be used, while a missing path
    // is told that it was not found.
    const auto folder = [&](bool ownItem) {
        r.folder = true;
        r.ownItemFile = ownItem;
    };
    if (path == "a.zip" || path.starts_with("a.zip/")) {
        ResolvedSource source;
        source.where = ResolvedSource::Where::Archive;
        source.kind = kind;
        source.path = "a.zip";
        // Skips the five characters of "a.zip" and the slash: "a.zip/B/T" gives "B/T". The bare
        // "a.zip" is shorter than the offset 6, where substr would throw, so it gets an empty
        // inside path.
        source.inside = path.size() > 5 ? path.substr(6) : "";
        source.display = path;
        r.source = source;
    } else if (path == "tree" || path == "plain" || path == "   ") {
        // Only "tree" has an item file of its own. "plain" and the spaces resolve in the new
        // format all the same, so Run exports "plain" while a pick or a drop of it is refused.
        folder(path == "tree");
        if (isNew) r.source = OnDisk(SourceKind::New, path);
        if (!isNew) r.problem = P::NoPikoData;
    } else if (path == "two") {
        folder(false);
        // Several trees is a problem with no source, but one the user can settle: the candidates
        // set below are what the chooser offers.
        r.problem = isNew ? P::SeveralTrees : P::NoPikoData;
        if (isNew) {
            // Each candidate holds the bytes to open and the text to show. The second byte of ソ
            // here, 0x5C, is also the ASCII backslash, so code that took it for a separator would
            // cut the name in two.
            r.candidates = {{SourceKind::New, "two/A/T", "two/A/T"},
                            {SourceKind::New, "two/\x83\x5C/T", "two/ソ/T"}};
        }
    } else if (path == "one") {
        folder(false);
        // The source lies below the folder given. That is how "one" differs from "plain", which
        // also has no item file of its own but resolves to itself: a pick of "one" is taken, a
        // pick of "plain" is not.
        if (isNew) r.source = OnDisk(SourceKind::New, "one/X/T");
        if (!isNew) r.problem = P::NoPikoData;
    } else if (path == "oldtree") {
        folder(false);
        // The comma keeps both assignments under the one if; a semicolon in its place would set
        // dataKind for the old format too.
        if (isNew) r.problem = P::OtherFormat, r.dataKind = SourceKind::Old;
        // Resolves to the tree file inside, and yet Run has to refuse it in the old format: the
        // user must name the file, not its folder. The model therefore cannot go by the presence
        // of a source alone.
        if (!isNew) r.source = OnDisk(SourceKind::Old, "oldtree/t.pkr");
    } else if (path == "t.pkr" || path == ".t.pkr") {
        // In the new format a visible file exists but is no tree, while a hidden one counts as
        // missing. The two problems lead to different texts at Run.
        if (isNew) r.problem = path == "t.pkr" ? P::NotATree : P::NotFound;
        if (!isNew) r.source = OnDisk(SourceKind::Old, path);  // a hidden tree file can be read
    } else if (path == "fifo") {
        // The same problem in both formats, so the pipe's own text is expected whichever format is
        // chosen.
        r.problem = P::NotAFile;
    } else {
        // Takes in ".hidden" and the empty path as well as the names that say they are missing.
        r.problem = P::NotFound;
    }
    return r;
}

// Each test gets a new view and model, already in the new format. The constructor chooses it
// through the model as the list would, which leaves one entry in view.formats before the test
// begins.
class WindowModelTest : public ::testing::Test {
  protected:
    WindowModelTest() { model.SelectListItem(0); }
    // Call this before setting view.source: choosing a format empties the source box, so a path
    // set earlier would be lost. The record of shown formats is cleared to leave only what the
    // test itself causes.
    void use(SourceKind kind) {
        model.SelectFormat(kind);
        view.formats.clear();
    }

    // Declared before the model, which is built on it and goes on calling it. Members are
    // constructed in this order and destroyed in reverse, so the view outlives the model.
    FakeView view;
    WindowModel model{view, Resolve};
};

TEST_F(WindowModelTest, EveryFormatChoiceShowsItsStateAndEmptiesOnlyTheSource) {
    struct Step {
        const char* what;
        std::function<void()> act;
        std::optional<SourceKind> shown;  // nothing: no change at all
        SourceKind after;
    };
    // The steps share one model and each starts in the format the last one left, so their order
    // matters. The two indexes outside the list expect Old only because the first step chose it.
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
        // Both boxes are filled again before each step, since a step that shows a format empties
        // the source and the next would otherwise have nothing to lose.
        view.formats.clear();
        view.source = "source";
        view.destination = "destination";
        step.act();
        EXPECT_EQ(model.Format(), step.after);
        EXPECT_EQ(view.destination, "destination");
        if (step.shown) {
            // Comparing the whole vector also proves that the view was told once, not twice, even
            // when the format was already the chosen one.
            EXPECT_EQ(view.formats, std::vector<SourceKind>{*step.shown});
            EXPECT_EQ(view.source, "");
        } else {
            EXPECT_TRUE(view.formats.empty());
            EXPECT_EQ(view.source, "source");
        }
    }
    // The boxes are not cleared between the steps, so this one check covers them all.
    EXPECT_TRUE(view.boxes.empty());
}

TEST_F(WindowModelTest, RunStopsAtTheFirstFailedCheckOrStartsTheExportUnderTheNameWithFk) {
    struct Case {
        SourceKind kind;
        std::string source;
        std::string destination;
        std::string error;  // empty: the export starts
    };
    // The relative destinations are looked up in the working directory, so it must hold no
    // "out.fk". If it did, Run would ask about overwriting, the view would answer No, and the rows
    // that expect a start would fail.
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
        {SourceKind::New, "t.pkr", "out", kFileForNew},  // a file that is no archive
        {SourceKind::New, "fifo", "out", kPipe},
        {SourceKind::Old, "fifo", "out", kPipe},
        {SourceKind::New, "oldtree", "out", kOldData},
        {SourceKind::New, "one", "out", ""},               // the one tree below it
        {SourceKind::Old, "oldtree", "out", kNoTreeFile},  // a folder, even with a tree file
        {SourceKind::Old, ".hidden", "out", kNoTreeFile},
        {SourceKind::New, "a.zip", "out.FK", ""},
        {SourceKind::Old, "t.pkr", "out.fk", ""},
        {SourceKind::Old, ".t.pkr", "out", ""},  // a hidden tree file can be read
        {SourceKind::Old, "a.zip", "out", ""},
        {SourceKind::Old, "tree", "out", kNoTreeFile},
        {SourceKind::Old, "missing.pkr", "out", kNoTreeFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        // The format comes first because choosing it empties the source box, which the next line
        // fills.
        use(c.kind);
        view.source = c.source;
        view.destination = c.destination;
        view.boxes.clear();
        const std::optional<ExportRequest> request = model.Run();
        if (c.error.empty()) {
            // Stops here on failure, because the comparison below reads the request's value.
            ASSERT_TRUE(request.has_value());
            // The export gets the source as resolved once, never the text to probe again.
            EXPECT_EQ(*request, (ExportRequest{*Resolve(c.source, c.kind).source,
                                               WithDocumentExtension(c.destination)}));
            EXPECT_TRUE(view.boxes.empty());
        } else {
            EXPECT_FALSE(request.has_value());
            // Exactly one box shows that Run stopped at the first failed check: a missing source
            // with an empty destination breaks two rules but reports one. It also guards the index
            // below.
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

// The resolver is a table, but the existing document is looked for on the real disk, hence the
// temporary folder.
TEST_F(WindowModelTest, AnExistingDocumentIsOverwrittenOnlyAfterAYes) {
    TempDir dir;
    // The question names the document as the user reads it, also a name in Windows bytes.
    const std::string cp932Name = "\x95\x5C.fk";  // 表.fk
    // The typed "out" becomes "out.fk" before the look at the disk, so the question is about this
    // file.
    WriteFile(dir / "out.fk", "old");
    WriteFile(dir / cp932Name, "old");
    WriteFile(dir / "out", "plain file");  // the typed name without ".fk" plays no part
    struct Case {
        std::string typed;
        std::string shownInQuestion;
        std::deque<MessageAnswer> answers;
        bool starts;
    };
    // Ok is no Yes: only the explicit answer starts the export. The last row asks with the decoded
    // name 表.fk while the request has to keep the bytes as typed.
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
        // Replaces the queue rather than adding to it, so an answer left by a failed case cannot
        // serve the next one.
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
    // Two of the cases answered Yes for this file, and it is still as written: Run only hands back
    // a request, and the writing is left to the export.
    EXPECT_EQ(ReadFile(dir / "out.fk"), "old");
}

TEST(DocumentExtension, IsAppendedUnlessTheLastThreeCharactersAreFkInAnyCase) {
    // Only the end of the whole path counts: "dir.fk/a" has its ending in a folder name and gets
    // another. "fk" and "k" are shorter than the ending and must not be read before their start.
    // In ".fk" the ending is the whole name, so nothing is added.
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
        bool taken;           // otherwise the warning, or nothing for a cancel
        std::string warning;  // kWrong unless given
    };
    // A pick is judged more strictly than Run, and its texts differ: "t.pkr" in the new format
    // gives the general warning here but names the file at Run. Old data and a pipe keep their own
    // texts, which tell the user more.
    const std::vector<Case> cases = {
        {SourceKind::New, "tree", true, ""},
        {SourceKind::New, "a.zip", true, ""},
        {SourceKind::New, "plain", false, ""},  // only its sub-folders hold an Item.dat
        {SourceKind::New, "t.pkr", false, ""},  // a file that is no archive
        {SourceKind::New, "missing", false, ""},
        {SourceKind::New, "two", true, ""},  // trees below it: the chooser follows at Run
        {SourceKind::New, "one", true, ""},
        {SourceKind::New, "oldtree", false, kOldData},
        {SourceKind::New, "fifo", false, kPipe},
        {SourceKind::Old, "t.pkr", true, ""},
        {SourceKind::Old, "a.zip", true, ""},
        {SourceKind::New, "", false, ""},
        {SourceKind::Old, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        use(c.kind);
        // Set after the format is chosen, which would empty it. A refused or cancelled pick must
        // leave this text alone.
        view.source = "previous";
        view.boxes.clear();
        model.TakePickedSource(c.picked);
        // For a cancel, an empty path, the box must keep its text and no warning may follow; this
        // is why the branch below treats an empty pick like one that was taken.
        EXPECT_EQ(view.source, c.taken ? c.picked : "previous");
        if (c.taken || c.picked.empty()) {
            EXPECT_TRUE(view.boxes.empty());
        } else {
            ASSERT_EQ(view.boxes.size(), 1u);
            EXPECT_EQ(view.boxes[0].text, c.warning.empty() ? kWrong : c.warning);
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
    // A dropped destination is checked on the real disk and not through the resolver, so these
    // rows need folders that exist.
    TempDir folder;
    WriteFile(folder / ".hidden/Item.dat", "x\ty\r\n");
    // The lone byte \x95 is not readable text, so the warning spells it out as "\\x95" instead of
    // passing a broken string to the box. A destination drop gets the ending too: "t.pkr" becomes
    // "t.pkr.fk", so the dropped tree file itself does not become the file to write.
    const std::vector<Case> cases = {
        {SourceKind::New, S, "tree", "tree", ""},
        {SourceKind::New, S, "a.zip", "a.zip", ""},
        {SourceKind::New, S, "plain", "previous", kWrong},
        {SourceKind::New, S, "t.pkr", "previous", kWrong},
        {SourceKind::New, S, "two", "two", ""},
        {SourceKind::New, S, "fifo", "previous", kPipe},
        {SourceKind::Old, S, "fifo", "previous", kPipe},
        {SourceKind::Old, S, "two", "previous", kFolderIsNoTreeFile},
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
        // The destination is no source: a real folder, a hidden one too.
        {SourceKind::New, D, folder.path(), "previous",
         "フォルダはFennickファイルとして使えません。"},
        {SourceKind::New, D, folder / ".hidden", "previous",
         "フォルダはFennickファイルとして使えません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        use(c.kind);
        // A reference, so that the same lines set and check whichever box the row drops on. It is
        // filled after use(), which empties the source.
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
    // Goes through the engine's own list of endings, so an archive type added there but not
    // offered by the pickers fails here.
    for (const std::string_view ending : ArchiveNameEndings()) {
        EXPECT_NE(archives.pattern.find("*" + std::string(ending)), std::string::npos) << ending;
    }
    EXPECT_EQ(archives.description, "アーカイブ(" + archives.pattern + ")");

    // The fixture starts in the new format, so this is the folder picker; use() below switches the
    // same call to the file picker.
    const SourcePicker folder = model.SourcePickerFor();
    EXPECT_EQ(folder.kind, SourcePicker::Kind::Folder);
    EXPECT_EQ(folder.title, "エクスポートするフォルダを選択してください。");
    EXPECT_EQ(folder.flags, 2);
    // The folder picker carries the archive filter as well, because an archive is a source in the
    // new format too.
    EXPECT_EQ(folder.filters, std::vector<PickerFilter>{archives});

    use(SourceKind::Old);
    const SourcePicker open = model.SourcePickerFor();
    EXPECT_EQ(open.kind, SourcePicker::Kind::OpenFile);
    EXPECT_EQ(open.filters,
              (std::vector<PickerFilter>{{"PIKOツリー情報ファイル(*.pkr)", "*.pkr"}, archives}));
    EXPECT_EQ(DocumentFilter(), (PickerFilter{"Fennickファイル(*.fk)", "*.fk"}));

    // A picked destination gets its ending at once, so the box shows the name that will be
    // written. The empty path that follows is a cancel and must not turn into ".fk".
    model.TakePickedDestination("book");
    EXPECT_EQ(view.destination, "book.fk");
    model.TakePickedDestination("");  // cancelled
    EXPECT_EQ(view.destination, "book.fk");
}

TEST_F(WindowModelTest, AfterAnExportTheChosenTreeIsExportedNextOrTheOutcomeIsTold) {
    view.source = "a.zip";
    view.destination = "out";
    // An export has to have been started before its end is reported, so the reports below follow a
    // real Run.
    ASSERT_TRUE(model.Run().has_value());

    ExportReport several;
    // Trees in an archive are reported by the export when it ends, unlike those in a folder, which
    // Run offers before it starts anything.
    several.candidates = {"a.zip/A/T", "a.zip/B/T"};
    view.choice = 1;
    // Choice 1 is "a.zip/B/T", which resolves to the archive "a.zip" with "B/T" inside. The new
    // request keeps the destination, now with its ending, and does not ask for it again.
    EXPECT_EQ(model.ExportEnded(several),
              (ExportRequest{*Resolve("a.zip/B/T", SourceKind::New).source, "out.fk"}));
    // The archive named once, each tree by its part inside it.
    EXPECT_EQ(view.offeredIn, "a.zip");
    EXPECT_TRUE(view.offeredArchive);
    EXPECT_EQ(view.offered, (std::vector<std::string>{"A/T", "B/T"}));
    EXPECT_EQ(view.source, "a.zip/B/T");
    EXPECT_TRUE(view.boxes.empty());

    // The same report once more: without a choice no request comes back, and no outcome is shown
    // either, since nothing was exported.
    view.choice.reset();  // cancelled: nothing more
    EXPECT_FALSE(model.ExportEnded(several).has_value());
    EXPECT_TRUE(view.boxes.empty());

    // With no candidates the report is an outcome to tell, and no further export follows from it.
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
    // The counts and the two notes are joined by single line breaks, in this order; the names
    // themselves go into the details.
    EXPECT_EQ(view.boxes[0].extras.informativeText, "counts\ninexact\nunreadable");
    // Each list under its own heading.
    EXPECT_EQ(view.boxes[0].extras.details,
              "「?」に置き換えて書き込んだフォルダ名:\nA?\nB?\n\n"
              "読み込めなかったファイルとフォルダ:\nC");
}

TEST_F(WindowModelTest, AFolderOfSeveralTreesOffersThemAndExportsTheOneChosenByItsBytes) {
    view.source = "two";
    view.destination = "out";
    // The second of the two trees, the one whose bytes and display differ, so that a mix-up of the
    // two shows.
    view.choice = 1;
    const std::optional<ExportRequest> request = model.Run();
    ASSERT_TRUE(request.has_value());
    // The folder named once, each tree by its part inside it, decoded for the eye.
    EXPECT_EQ(view.offeredIn, "two");
    EXPECT_FALSE(view.offeredArchive);
    EXPECT_EQ(view.offered, (std::vector<std::string>{"A/T", "ソ/T"}));
    // Exported, and shown in the box, by the bytes the folder is named by.
    EXPECT_EQ(request->source, OnDisk(SourceKind::New, "two/\x83\x5C/T", "two/ソ/T"));
    EXPECT_EQ(request->destination, "out.fk");
    // The box is given the bytes, not the decoded name, so that a second Run finds the same folder
    // again.
    EXPECT_EQ(view.source, "two/\x83\x5C/T");
    EXPECT_TRUE(view.boxes.empty());

    // A cancel starts nothing and leaves the box as typed.
    view.source = "two";
    // The source was put back to "two" just above because the first Run had replaced it with the
    // chosen tree.
    view.choice.reset();
    EXPECT_FALSE(model.Run().has_value());
    EXPECT_EQ(view.source, "two");
    EXPECT_TRUE(view.boxes.empty());
}

// What the window's checks read of real entries, resolved in the window's formats: a name in
// Windows bytes, a hidden one, a pipe and an empty file among them.
TEST(WindowSource, RealEntriesResolveAsTheWindowsChecksAskThem) {
    TempDir dir;
    const std::string soft = "\x83\x5C\x83\x74\x83\x67";  // ソフト
    WriteFile(dir / (soft + "/Item.dat"), "x\ty\r\n");
    WriteFile(dir / "tree/Item.dat", "x\ty\r\n");
    WriteFile(dir / ".hidden/Item.dat", "x\ty\r\n");
    // Only the sub-folder has an item file: "plain" must resolve to itself with ownItemFile false,
    // which is what lets a pick refuse it.
    WriteFile(dir / "plain/sub/Item.dat", "x\ty\r\n");
    WriteFile(dir / "two/A/T/Item.dat", "x\ty\r\n");
    WriteFile(dir / ("two/" + soft + "/T/Item.dat"), "x\ty\r\n");
    WriteFile(dir / "t.pkr", "A\r\n");
    WriteFile(dir / ".t.pkr", "A\r\n");
    WriteFile(dir / "empty", "");
    // Nothing writes to this pipe, so a resolver that opened it for reading in the usual way would
    // wait without end. It has to be recognised by its type first.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    using P = SourceResolution::Problem;
    struct Case {
        std::string path;
        SourceKind kind;
        P problem;
        bool folder;
        bool ownItemFile;
        std::string resolved;  // the path exported, when the problem is None
    };
    // Not const, since the locked file is added below only where permissions can be made to count.
    std::vector<Case> cases = {
        {dir / "tree", SourceKind::New, P::None, true, true, dir / "tree"},
        {dir / soft, SourceKind::New, P::None, true, true, dir / soft},
        {dir / ".hidden", SourceKind::New, P::NotFound, false, false, ""},
        {dir / "plain", SourceKind::New, P::None, true, false, dir / "plain"},
        {dir / "two", SourceKind::New, P::SeveralTrees, true, false, ""},
        {dir / "tree", SourceKind::Old, P::OtherFormat, true, true, ""},
        {dir / "t.pkr", SourceKind::Old, P::None, false, false, dir / "t.pkr"},
        {dir / ".t.pkr", SourceKind::Old, P::None, false, false, dir / ".t.pkr"},
        {dir / "empty", SourceKind::New, P::NotATree, false, false, ""},
        {dir / "fifo", SourceKind::New, P::NotAFile, false, false, ""},
        {dir / "fifo", SourceKind::Old, P::NotAFile, false, false, ""},
        {dir / "missing", SourceKind::New, P::NotFound, false, false, ""},
    };
    // A tree file that cannot be opened is not found, as the old format's check has it (root
    // opens any file).
    WriteFile(dir / "locked.pkr", "A\r\n");
    if (geteuid() != 0 && chmod((dir / "locked.pkr").c_str(), 0) == 0) {
        cases.push_back({dir / "locked.pkr", SourceKind::Old, P::NotFound, false, false, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SourceResolution r = ResolveSource(c.path, c.kind);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.folder, c.folder);
        EXPECT_EQ(r.ownItemFile, c.ownItemFile);
        // A source must be there exactly when the row names a resolved path, so a problem that
        // still came with a source fails too.
        ASSERT_EQ(r.source.has_value(), !c.resolved.empty());
        if (r.source) {
            EXPECT_EQ(r.source->path, c.resolved);
        }
    }
    // The trees below a folder, kept as bytes and shown decoded.
    const SourceResolution two = ResolveSource(dir / "two", SourceKind::New);
    // Stops before the indexes below if the count is wrong. The checks also fix the order: "A"
    // comes before the name that starts with byte 0x83.
    ASSERT_EQ(two.candidates.size(), 2u);
    // Each holds its item folders without a page of its own, as a tree packed without its root.
    EXPECT_EQ(two.candidates[0].source, dir / "two/A");
    EXPECT_EQ(two.candidates[1].source, dir / ("two/" + soft));
    EXPECT_EQ(two.candidates[1].display, dir / "two/ソフト");
}

TEST(SpokenCaption, LeavesTheAccessKeyOut) {
    // A parenthesised key goes together with the colon after it or the space before it, while a
    // bare mark goes alone and its letter stays. In "A&&B(&C)" the doubled mark is a literal "&"
    // and "(&C)" is dropped, giving "A&B". "(&CD)" holds two letters and is no key, so its
    // parentheses stay, and a mark with nothing after it, as in "end&", is kept.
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
