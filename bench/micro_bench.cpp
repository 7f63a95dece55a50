// Micro-benchmarks of the engine's hot paths: the line reader, the CP932 character walk, the
// old format's streaming record parser, the new format's line parser, the document writer's
// appends and the folder-order comparator.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cp932.h"
#include "document_writer.h"
#include "folder_order.h"
#include "folder_tree.h"
#include "line_reader.h"
#include "new_piko.h"
#include "old_piko.h"
#include "output_file.h"

namespace {

const char* const kWords[] = {"毎日の", "ニュース", "天気予報", "時刻表", "ソフト", "表計算",
                              "能力",   "予約",     "ﾌﾘｰｿﾌﾄ",   "①",      "レシピ", "東京",
                              "温泉",   "ガイド",   "掲示板",   "日記",   "辞書",   "音楽"};

// A Japanese text of about `words` words in CP932.
std::string Japanese(std::mt19937& random, int words) {
    std::string utf8;
    for (int i = 0; i < words; ++i) utf8 += kWords[random() % std::size(kWords)];
    return piko::cp932::FromUtf8(utf8);
}

std::string Address(std::mt19937& random) {
    return "http://www.example" + std::to_string(random() % 1000) + ".jp/news/" +
           std::to_string(random());
}

// Lines of an item list file of the old format, `records` pages.
std::vector<std::string> ItemListLines(int records) {
    std::mt19937 random(1);
    std::vector<std::string> lines;
    for (int i = 0; i < records; ++i) {
        lines.push_back("<NAME>" + Japanese(random, 3));
        lines.push_back("<URL>" + Address(random));
        if (i % 7 == 0) lines.push_back("<OPTION>Brows=" + Address(random) + " ,Frame=0");
        lines.push_back("<COMMENT>" + Japanese(random, 4));
    }
    return lines;
}

// Lines of an Item.dat of the new format.
std::vector<std::string> ItemFileLines(int records) {
    std::mt19937 random(2);
    std::vector<std::string> lines;
    for (int i = 0; i < records; ++i) {
        lines.push_back(Japanese(random, 3) + "\t" + Address(random) +
                        "\t2004/05/01 10:00:00\t2004/06/12 21:30:15\t0\t1\t\t0\t" +
                        (i % 7 == 0 ? Address(random) : "") + "\t\t0\t" + Japanese(random, 4));
    }
    return lines;
}

// A temporary file that lives as long as the benchmark program.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& contents) {
        char name[] = "/tmp/piko-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        path_ = name;
        std::FILE* file = ::fdopen(fd, "wb");
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
    }
    ~TemporaryFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// About 64 MB of item file lines ended by CR LF.
const TemporaryFile& LargeFile() {
    static const TemporaryFile file = [] {
        const std::vector<std::string> lines = ItemFileLines(20000);
        std::string text;
        while (text.size() < (64u << 20)) {
            for (const std::string& line : lines) text.append(line).append("\r\n");
        }
        return TemporaryFile(text);
    }();
    return file;
}

void BM_LineReader(benchmark::State& state) {
    const std::string& path = LargeFile().path();
    std::size_t bytes = 0;
    for (auto _ : state) {
        piko::LineReader reader(path);
        while (!reader.AtEnd()) {
            const std::string_view line = reader.ReadLine();
            bytes += line.size() + 2;
            benchmark::DoNotOptimize(line.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_LineReader)->Unit(benchmark::kMillisecond);

// The character walk over item list lines: the 7th, 10th and 15th characters, the comma.
void BM_Cp932Walk(benchmark::State& state) {
    const std::vector<std::string> lines = ItemListLines(10000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            benchmark::DoNotOptimize(piko::cp932::CharCount(line));
            benchmark::DoNotOptimize(piko::cp932::FromChar(line, 10));
            benchmark::DoNotOptimize(piko::cp932::FindAscii(line, ",", 15));
            benchmark::DoNotOptimize(piko::cp932::LastChar(line));
            bytes += line.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Cp932Walk);

// Records are handed on as their "<COMM" line closes them; the parser is reused, as the export
// reuses it for every list.
void BM_ItemListParserFeed(benchmark::State& state) {
    const std::vector<std::string> lines = ItemListLines(static_cast<int>(state.range(0)));
    piko::ItemListParser parser;
    for (auto _ : state) {
        parser.Reset();
        for (const std::string& line : lines) {
            if (parser.Feed(line))
                benchmark::DoNotOptimize(parser.record().title.inMemory().data());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ItemListParserFeed)->Arg(100)->Arg(10000);

void BM_ParseItemLine(benchmark::State& state) {
    const std::vector<std::string> lines = ItemFileLines(10000);
    for (auto _ : state) {
        for (const std::string& line : lines) benchmark::DoNotOptimize(piko::ParseItemLine(line));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_ParseItemLine);

// The document writer into /dev/null (written directly, as any destination that is no regular
// file): the cost of composing and buffering blocks, not of the disk. A folder block every 30
// pages, as in the benchmark data.
void BM_DocumentWriter(benchmark::State& state) {
    const std::vector<std::string> lines = ItemFileLines(10000);
    std::vector<piko::PageRecord> pages;
    for (const std::string& line : lines) pages.push_back(*piko::ParseItemLine(line));
    const std::string folderName = piko::cp932::FromUtf8("ニュース速報");
    for (auto _ : state) {
        piko::OutputFile file("/dev/null");
        piko::DocumentWriter writer(file);
        writer.StartDocument();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i % 30 == 0)
                writer.AppendFolderBlock(static_cast<std::int64_t>(i % 8 + 1), folderName);
            writer.WriteItem(pages[i]);
        }
        writer.Flush();
        file.Commit();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pages.size()));
}
BENCHMARK(BM_DocumentWriter);

// Folder paths of a new-format tree, Japanese names up to 8 deep, shuffled; below the tree
// folder the names are in UTF-8 or, as a Windows archive unpacks, in CP932.
std::vector<std::string> FolderPaths(int count, bool cp932Names) {
    std::mt19937 random(3);
    std::vector<std::string> paths;
    std::vector<std::string> stack{"/home/user/PIKO"};
    for (int i = 0; i < count; ++i) {
        if (stack.size() > 1 && (stack.size() > 8 || random() % 2 == 0)) {
            stack.resize(stack.size() - 1 - random() % std::min<std::size_t>(2, stack.size() - 1));
        }
        std::string name;
        for (int w = 0; w < 2; ++w) name += kWords[random() % std::size(kWords)];
        name += std::to_string(i);
        stack.push_back(stack.back() + "/" + (cp932Names ? piko::cp932::FromUtf8(name) : name));
        paths.push_back(stack.back());
    }
    std::shuffle(paths.begin(), paths.end(), random);
    return paths;
}

void SortFolderPaths(benchmark::State& state, bool cp932Names) {
    const std::vector<std::string> paths =
        FolderPaths(static_cast<int>(state.range(0)), cp932Names);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> work = paths;
        state.ResumeTiming();
        std::sort(work.begin(), work.end(), [](const std::string& a, const std::string& b) {
            return piko::CompareFolderPaths(a, b) < 0;
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CompareFolderPathsSort(benchmark::State& state) { SortFolderPaths(state, false); }
BENCHMARK(BM_CompareFolderPathsSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CompareFolderPathsSortCp932(benchmark::State& state) { SortFolderPaths(state, true); }
BENCHMARK(BM_CompareFolderPathsSortCp932)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
