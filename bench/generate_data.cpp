// Generates large PIKO data sets for the benchmark, and checks the documents exported from them.
//
//   piko_generate_data old DIR --records N --folders F [--seed S]
//       DIR/ブックマーク.pkr and one item list file per folder beside it
//   piko_generate_data new DIR --records N --folders F [--seed S]
//       DIR/PIKO, a tree information folder of Item.dat files
//   piko_generate_data check DOCUMENT DIR
//       compares an exported document with what the generator wrote into DIR
//
// The data is deterministic for a seed: Japanese titles and memos in code page 932 with CR LF,
// addresses, folders nested up to 8 deep. Besides the data, the generator writes into DIR the
// counts of the blocks the document must hold (expected-counts.txt) and a sample of the blocks
// themselves with their places in the document (expected-sample.bin), which `check` compares.
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kMaxDepth = 8;
constexpr std::size_t kSampleStride = 997;  // every 997th block is kept for the check
constexpr std::string_view kLineEnd = "\r\n";

[[noreturn]] void Fail(const std::string& what) {
    std::cerr << "piko_generate_data: " << what << "\n";
    std::exit(1);
}

// UTF-8 to code page 932 through the C library, independent of the engine's own conversion.
std::string ToCp932(std::string_view utf8) {
    static iconv_t cd = [] {
        iconv_t c = iconv_open("CP932", "UTF-8");
        if (c == reinterpret_cast<iconv_t>(-1)) Fail("iconv has no CP932");
        return c;
    }();
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
        Fail("cannot write in CP932: " + std::string(utf8));
    }
    out.resize(out.size() - outLeft);
    return out;
}

// A word in both encodings: UTF-8 for file names, CP932 for file contents.
struct Word {
    std::string utf8;
    std::string cp932;
};

std::vector<Word> Words(const std::vector<const char*>& list) {
    std::vector<Word> words;
    for (const char* w : list) words.push_back(Word{w, ToCp932(w)});
    return words;
}

// Folder names hold no letters that case folding changes, so that the order of siblings by
// their bytes is the order of the document. 表, ソ, 能 and 予 end in the byte 0x5C in CP932.
const std::vector<Word>& FolderWords() {
    static const std::vector<Word> words = Words({
        "ニュース", "趣味", "仕事", "料理",   "旅行",     "温泉",     "時刻表",     "ソフト",
        "音楽",     "映画", "本",   "買い物", "スポーツ", "サッカー", "野球",       "天気",
        "地図",     "銀行", "学校", "研究",   "資料",     "リンク集", "お気に入り", "ゲーム",
        "写真",     "予定", "技能", "健康",   "ﾌﾘｰｿﾌﾄ",   "ﾆｭｰｽ",     "掲示板",     "日記",
        "辞書",     "車",   "鉄道", "電話帳", "会社",     "役所",     "病院",
    });
    return words;
}

const std::vector<Word>& TitleWords() {
    static const std::vector<Word> words = Words({
        "毎日の", "ニュース", "天気予報", "速報",   "まとめ", "公式",     "サイト", "ホームページ",
        "日記",   "掲示板",   "料理",     "レシピ", "旅行",   "ガイド",   "温泉",   "時刻表",
        "地図",   "検索",     "辞書",     "音楽",   "映画",   "レビュー", "ソフト", "ダウンロード",
        "東京",   "大阪",     "京都",     "北海道", "沖縄",   "週末の",   "新しい", "便利な",
        "表計算", "能力",     "予約",     "案内",   "ﾌﾘｰｿﾌﾄ", "ｹﾞｰﾑ",     "①",      "第",
        "回",     "号",       "一覧",     "入門",   "講座",   "情報",     "会員",   "ショップ",
    });
    return words;
}

const std::vector<Word>& MemoWords() {
    static const std::vector<Word> words = Words({
        "毎朝読む",
        "あとで読む",
        "「週末」の欄",
        "\"重要\"",
        "更新が早い",
        "登録済み",
        "パスワードは手帳",
        "携帯版もある",
        "英語版",
        "①から③まで",
        "表の見方",
        "土日は休み",
        "ソフトの更新",
        "予約は電話で",
        "（半角ｶﾅ）",
        "広告が多い",
        "無料",
        "有料会員",
        "ログインが必要",
        "古い情報",
        "〒100-0001",
        "★おすすめ",
        "※注意",
        "、",
        "。",
    });
    return words;
}

const char* const kHosts[] = {"news",  "weather", "recipe", "travel", "onsen", "train",
                              "music", "movie",   "shop",   "bank",   "soft",  "map",
                              "dic",   "game",    "photo",  "blog",   "bbs",   "school"};
const char* const kPaths[] = {"index.html", "top/",     "news/",   "cgi-bin/view.cgi?id=",
                              "archive/",   "list.php", "mobile/", "guide/"};

class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    std::size_t Below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
    }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
    double Exponential() { return std::exponential_distribution<double>(1.0)(engine_); }
    template <typename T>
    const T& Pick(const std::vector<T>& v) {
        return v[Below(v.size())];
    }

  private:
    std::mt19937_64 engine_;
};

// One page as the generator writes it and as the document must show it.
struct Page {
    std::string title;     // CP932
    std::string address;   // ASCII
    std::string replaced;  // an address that replaces `address`, or empty
    std::string memo;      // CP932, may be empty
};

Page MakePage(Random& random, std::size_t serial) {
    Page page;
    const std::size_t words = 1 + random.Below(3);
    for (std::size_t i = 0; i < words; ++i) page.title += random.Pick(TitleWords()).cp932;
    if (random.Chance(0.3)) page.title.append(" ").append(std::to_string(serial % 1000));
    if (random.Chance(0.1))
        page.title.append(" - ").append(kHosts[random.Below(std::size(kHosts))]);
    const char* host = kHosts[random.Below(std::size(kHosts))];
    page.address = "http://www." + std::string(host) + std::to_string(serial % 97) +
                   ".example.jp/" + kPaths[random.Below(std::size(kPaths))] +
                   std::to_string(serial);
    if (random.Chance(0.15)) {
        page.replaced = "http://m." + std::string(host) + ".example.jp/" + std::to_string(serial);
    }
    if (!random.Chance(0.3)) {
        const std::size_t memoWords = 1 + random.Below(4);
        for (std::size_t i = 0; i < memoWords; ++i) page.memo += random.Pick(MemoWords()).cp932;
    }
    return page;
}

// A buffered output file.
class Output {
  public:
    explicit Output(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (file_ == nullptr) Fail("cannot write " + path + ": " + std::strerror(errno));
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~Output() {
        if (file_ != nullptr) std::fclose(file_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    void Write(std::string_view s) { std::fwrite(s.data(), 1, s.size(), file_); }
    void Line(std::string_view s) {
        Write(s);
        Write(kLineEnd);
    }
    void Close() {
        if (std::fclose(file_) != 0) Fail(std::string("cannot write: ") + std::strerror(errno));
        file_ = nullptr;
    }

  private:
    std::FILE* file_;
};

void MakeFolder(const std::string& path);

// The folder and every missing folder above it.
void MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        MakeFolder(path.substr(0, slash));
    }
    MakeFolder(path);
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        Fail("cannot create " + path + ": " + std::strerror(errno));
    }
}

// The folder tree, nested up to kMaxDepth deep, siblings in the order of their names' bytes.
struct Node {
    Word name;
    int depth = 0;  // 1 for a folder directly inside the tree information folder
    std::vector<std::size_t> children;
    std::size_t pages = 0;
    bool hasItemFile = false;
};

std::vector<Node> MakeTree(Random& random, std::size_t folders) {
    std::vector<Node> nodes(1);  // node 0 is the tree information folder itself
    std::vector<std::size_t> path{0};
    for (std::size_t i = 1; i <= folders; ++i) {
        // Go down from the last folder, stay beside it, or climb a few levels.
        const double step = random.Below(100) / 100.0;
        if (path.size() > 1 && !(path.size() <= kMaxDepth && step < 0.5)) {
            const std::size_t climb = step < 0.8 ? 1 : 2 + random.Below(2);
            path.resize(path.size() - std::min(climb, path.size() - 1));
        }
        Node node;
        const Word& word = random.Pick(FolderWords());
        const std::string number = std::to_string(i);  // names are unique in the whole tree
        node.name = Word{word.utf8 + number, word.cp932 + number};
        node.depth = static_cast<int>(path.size());
        nodes[path.back()].children.push_back(nodes.size());
        path.push_back(nodes.size());
        nodes.push_back(std::move(node));
    }
    for (Node& node : nodes) {
        std::sort(node.children.begin(), node.children.end(), [&](std::size_t a, std::size_t b) {
            return nodes[a].name.utf8 < nodes[b].name.utf8;
        });
    }
    return nodes;
}

// Spreads the pages over the item folders: a long-tailed share for each, the same distribution
// whatever the size of the data set, so that the largest folder does not grow with it.
void SpreadPages(Random& random, std::vector<Node>& nodes, std::size_t records, double itemShare) {
    std::vector<std::size_t> holders;
    std::vector<double> weights;
    double total = 0;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        nodes[i].hasItemFile = random.Chance(itemShare) || nodes[i].children.empty();
        if (!nodes[i].hasItemFile) continue;
        if (random.Chance(0.02)) continue;  // an item file without pages
        holders.push_back(i);
        weights.push_back(random.Exponential());
        total += weights.back();
    }
    if (holders.empty()) Fail("no folder to hold the pages");
    std::size_t given = 0;
    for (std::size_t k = 0; k < holders.size(); ++k) {
        const auto n = static_cast<std::size_t>(std::floor(records * weights[k] / total));
        nodes[holders[k]].pages = n;
        given += n;
    }
    for (std::size_t k = 0; given < records; k = (k + 1) % holders.size(), ++given) {
        ++nodes[holders[k]].pages;
    }
}

// FNV-1a over every block of the document, in order: the check compares the whole document
// without keeping a copy of it.
struct Digest {
    std::uint64_t value = 14695981039346656037ull;
    void Add(std::string_view bytes) {
        for (const char c : bytes) {
            value ^= static_cast<unsigned char>(c);
            value *= 1099511628211ull;
        }
    }
};

// The expected document, seen through its counts, the digest of all its blocks and a sample of
// them.
class Expectation {
  public:
    void Folder(std::int64_t level, std::string_view name) {
        ++folders_;
        std::string block = "[Folder]\r\nLevel=" + std::to_string(level) + "\r\nName=";
        block.append(name);
        block.append("\r\n\r\n");
        Block(block);
    }
    void Item(const Page& page) {
        ++items_;
        std::string block = "[Item]\r\nTitle=" + page.title +
                            "\r\nURL=" + (page.replaced.empty() ? page.address : page.replaced) +
                            "\r\n";
        if (!page.memo.empty()) {
            ++memos_;
            block += "Memo=\"" + page.memo + "\"\r\n";
        }
        block += "\r\n";
        Block(block);
    }
    void Write(const std::string& dir) const {
        std::ofstream counts(dir + "/expected-counts.txt");
        counts << "folders " << folders_ << "\nitems " << items_ << "\nmemos " << memos_
               << "\ndigest " << digest_.value << "\n";
        std::ofstream sample(dir + "/expected-sample.bin", std::ios::binary);
        for (const auto& [index, block] : sample_) sample << "@" << index << "\n" << block;
        std::cout << "folder blocks " << folders_ << ", item blocks " << items_ << ", memo lines "
                  << memos_ << "\n";
    }

  private:
    void Block(const std::string& block) {
        digest_.Add(block);
        if (blocks_ % kSampleStride == 0) sample_[blocks_] = block;
        ++blocks_;
    }

    std::size_t blocks_ = 0;
    std::size_t folders_ = 0;
    std::size_t items_ = 0;
    std::size_t memos_ = 0;
    Digest digest_;
    std::map<std::size_t, std::string> sample_;
};

void VisitDepthFirst(const std::vector<Node>& nodes, std::size_t at,
                     const std::function<void(std::size_t)>& visit) {
    for (std::size_t child : nodes[at].children) {
        visit(child);
        VisitDepthFirst(nodes, child, visit);
    }
}

// Old format: the tree information file and, beside it, "<name>.pli" (the name in UTF-8).
void GenerateOld(const std::string& dir, std::size_t records, std::size_t folders, Random& random) {
    MakeFolders(dir);
    std::vector<Node> nodes = MakeTree(random, folders);
    SpreadPages(random, nodes, records, 0.85);
    Expectation expect;
    Output tree(dir + "/ブックマーク.pkr");
    std::size_t serial = 0;
    VisitDepthFirst(nodes, 0, [&](std::size_t i) {
        const Node& node = nodes[i];
        // A folder at depth d is indented by d spaces; some lines carry a marker.
        std::string line(static_cast<std::size_t>(node.depth), ' ');
        line += node.name.cp932;
        const std::size_t marker = random.Below(10);
        if (marker == 0) line += "*";
        if (marker == 1) line += "\\";
        tree.Line(line);
        expect.Folder(node.depth, node.name.cp932);
        if (!node.hasItemFile) return;
        Output list(dir + "/" + node.name.utf8 + ".pli");
        for (std::size_t p = 0; p < node.pages; ++p) {
            const Page page = MakePage(random, serial++);
            list.Line("<NAME>" + page.title);
            list.Line("<URL>" + page.address);
            if (random.Chance(0.05)) list.Line("<DATE>2004/05/01");  // a line the export ignores
            if (!page.replaced.empty()) {
                // The address runs from the 15th character to the one before the comma's
                // neighbour: "<OPTION>Brows=" is 14 characters, and a blank precedes the comma.
                list.Line("<OPTION>Brows=" + page.replaced + " ,Frame=0,Window=1");
            } else if (random.Chance(0.1)) {
                list.Line("<OPTION>Window=1,Frame=0");
            }
            list.Line("<COMMENT>" + page.memo);  // "<COMMENT>" is 9 characters
            expect.Item(page);
        }
        list.Close();
    });
    tree.Close();
    expect.Write(dir);
}

// New format: DIR/PIKO, one folder per tree folder, Item.dat in each folder that holds pages.
void GenerateNew(const std::string& dir, std::size_t records, std::size_t folders, Random& random) {
    MakeFolders(dir);
    const std::string root = dir + "/PIKO";
    MakeFolder(root);
    std::vector<Node> nodes = MakeTree(random, folders);
    SpreadPages(random, nodes, records, 0.9);
    {
        Output own(root + "/Item.dat");  // the tree information folder's own, never read
        own.Line("ルート\thttp://root.example.jp/\t\t\t\t\t\t\t\t\t\t");
    }
    Expectation expect;
    std::vector<std::string> paths(nodes.size());
    paths[0] = root;
    std::size_t serial = 0;
    std::vector<std::size_t> parent(nodes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t child : nodes[i].children) parent[child] = i;
    }
    VisitDepthFirst(nodes, 0, [&](std::size_t i) {
        const Node& node = nodes[i];
        paths[i] = paths[parent[i]] + "/" + node.name.utf8;
        MakeFolder(paths[i]);
        if (!node.hasItemFile) return;
        expect.Folder(node.depth, node.name.cp932);
        Output items(paths[i] + "/Item.dat");
        for (std::size_t p = 0; p < node.pages; ++p) {
            const Page page = MakePage(random, serial++);
            // 0 title, 1 address, 2 added, 3 visited, 4-7 flags, 8 replacing address, 9-10
            // flags, 11 memo, and now and then a 13th field.
            std::string line = page.title + "\t" + page.address +
                               "\t2004/05/01 10:00:00\t2004/06/12 21:30:15\t0\t1\t\t0\t" +
                               page.replaced + "\t\t0\t" + page.memo;
            if (random.Chance(0.2)) line.append("\t").append(std::to_string(serial));
            items.Line(line);
            expect.Item(page);
        }
        items.Close();
    });
    expect.Write(dir);
}

// Reads the document one line at a time, splits it into blocks and compares.
int Check(const std::string& documentPath, const std::string& dir) {
    std::map<std::string, std::size_t> counts;
    {
        std::ifstream in(dir + "/expected-counts.txt");
        std::string key;
        std::size_t value;
        while (in >> key >> value) counts[key] = value;
    }
    std::map<std::size_t, std::string> sample;
    {
        std::ifstream in(dir + "/expected-sample.bin", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t nl = text.find('\n', at);
            const std::size_t index = std::stoull(text.substr(at + 1, nl - at - 1));
            const std::size_t end = text.find("\r\n\r\n", nl + 1) + 4;
            sample[index] = text.substr(nl + 1, end - nl - 1);
            at = end;
        }
    }

    std::ifstream doc(documentPath, std::ios::binary);
    if (!doc) Fail("cannot read " + documentPath);
    std::vector<char> buffer(1 << 20);
    doc.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::string line;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        if (++failures <= 10) std::cerr << "check: " << what << "\n";
    };
    std::getline(doc, line);
    if (line != "# Fennick Document 1\r") fail("the header line is wrong");
    std::getline(doc, line);
    if (line != "\r") fail("the header's empty line is missing");
    std::size_t folders = 0, items = 0, memos = 0, blocks = 0, checked = 0;
    std::string block;
    Digest digest;
    while (std::getline(doc, line)) {
        if (line.empty() || line.back() != '\r') {
            fail("a line without CR LF in block " + std::to_string(blocks));
            break;
        }
        block += line;
        block += '\n';
        if (line.size() > 1) {
            if (line == "[Folder]\r") ++folders;
            if (line == "[Item]\r") ++items;
            if (line.rfind("Memo=", 0) == 0) ++memos;
            continue;
        }
        digest.Add(block);  // compared with the CR LF it has in the document
        if (const auto s = sample.find(blocks); s != sample.end()) {
            ++checked;
            if (block != s->second) fail("block " + std::to_string(blocks) + " differs");
        }
        ++blocks;
        block.clear();
    }
    if (!block.empty()) fail("the document ends inside a block");
    if (doc.bad()) Fail("cannot read " + documentPath);
    if (checked != sample.size()) fail("the document has fewer blocks than the sample");
    if (folders != counts["folders"])
        fail("folder blocks: " + std::to_string(folders) + ", expected " +
             std::to_string(counts["folders"]));
    if (items != counts["items"])
        fail("item blocks: " + std::to_string(items) + ", expected " +
             std::to_string(counts["items"]));
    if (memos != counts["memos"])
        fail("memo lines: " + std::to_string(memos) + ", expected " +
             std::to_string(counts["memos"]));
    if (blocks != folders + items) fail("blocks that are neither folders nor items");
    if (digest.value != counts["digest"]) fail("the blocks differ from the data's (digest)");
    std::cout << (failures == 0 ? "ok" : "FAILED") << ": " << folders << " folder blocks, " << items
              << " item blocks, " << memos << " memo lines, " << checked
              << " sampled blocks and the digest of all blocks compared\n";
    return failures == 0 ? 0 : 1;
}

[[noreturn]] void Usage() {
    std::cerr << "usage: piko_generate_data old|new DIR --records N --folders F [--seed S]\n"
                 "       piko_generate_data check DOCUMENT DIR\n";
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    // The sample blocks' CR LF are compared as they stand; the file names are UTF-8.
    if (argc < 3) Usage();
    const std::string mode = argv[1];
    if (mode == "check") {
        if (argc != 4) Usage();
        return Check(argv[2], argv[3]);
    }
    if (mode != "old" && mode != "new") Usage();
    const std::string dir = argv[2];
    std::size_t records = 1000000;
    std::size_t folders = 30000;
    std::uint64_t seed = 1;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const auto value = std::strtoull(argv[i + 1], nullptr, 10);
        if (option == "--records")
            records = value;
        else if (option == "--folders")
            folders = value;
        else if (option == "--seed")
            seed = value;
        else
            Usage();
    }
    if (folders == 0) Usage();
    Random random(seed);
    if (mode == "old")
        GenerateOld(dir, records, folders, random);
    else
        GenerateNew(dir, records, folders, random);
    return 0;
}
