// The folder list's order over random names: a strict weak ordering (in fact a total one: only
// identical paths compare equal), and one that keeps every subtree together, its folder first,
// whatever characters the names hold and whatever order the folders are added in. And the same
// order, and the same document, whether a tree's names are stored in UTF-8 or in CP932.
#include "folder_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "cp932.h"
#include "fault_support.h"
#include "golden.h"
#include "test_support.h"

namespace piko {
namespace {

constexpr std::uint32_t kSeed = 20261220;

// Pieces names are made of: letters of both cases and their folding traps (Kelvin sign, long s,
// final sigma, dotted I, full-width letters), Japanese in UTF-8, blanks, TAB, punctuation that
// sorts below and above letters, and bytes that are not UTF-8 (CP932 names, a cut sequence).
const std::vector<std::string> kPieces = {
    "a",      "A",      "b",      "B",    "k",        "K",        "z",        "Z",
    "0",      "9",      "s",      "S",
    "\u212A",                      // KELVIN SIGN, folds to k
    "\u017F",                      // LATIN SMALL LETTER LONG S, folds to s
    "\u03A3", "\u03C3", "\u03C2",  // Sigma, sigma, final sigma
    "\u0130", "i",      "I",       // dotted capital I
    "\uFF21", "\uFF41",            // full-width A and a
    "日",     "本",     "ア",     "ｱ",    "表",       "ソ",       "\u3000",   " ",
    "\t",     "!",      "#",      "-",    ".",        "_",        "~",        "(",
    ")",      ",",      "+",      "=",    "@",        "[",        "]",        "`",
    "{",      "}",      "\xFF",   "\x80", "\x83\x5C", "\x95\x5C", "\xE3\x81", "\xC3",
};

class RandomNames {
  public:
    explicit RandomNames(std::uint32_t seed) : rng_(seed) {}

    std::string Name() {
        std::uniform_int_distribution<std::size_t> length(1, 4);
        std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
        std::string name;
        for (std::size_t n = length(rng_); n > 0; --n) name += kPieces[piece(rng_)];
        return name;
    }

    // A name that differs from `name` in the case of its letters only, where it has any.
    std::string CaseVariant(std::string name) {
        for (char& ch : name) {
            if (ch >= 'a' && ch <= 'z' && rng_() % 2 == 0)
                ch = static_cast<char>(ch - 'a' + 'A');
            else if (ch >= 'A' && ch <= 'Z' && rng_() % 2 == 0)
                ch = static_cast<char>(ch - 'A' + 'a');
        }
        return name;
    }

    std::mt19937& rng() { return rng_; }

  private:
    std::mt19937 rng_;
};

int Sign(int v) { return (v > 0) - (v < 0); }

// Paths that are hard to tell apart: shared prefixes, a folder and its sub-folders, a name and
// the same name with more characters, case variants.
std::vector<std::string> PathPool(RandomNames& names, std::size_t size) {
    std::vector<std::string> pool = {"T"};
    while (pool.size() < size) {
        const std::string& base = pool[names.rng()() % pool.size()];
        switch (names.rng()() % 4) {
            case 0:
                pool.push_back(base + "/" + names.Name());
                break;
            case 1:
                pool.push_back(base + names.Name());
                break;
            case 2:
                pool.push_back(names.CaseVariant(base));
                break;
            default:
                pool.push_back("T/" + names.Name());
        }
    }
    return pool;
}

TEST(FolderOrder, IsAStrictTotalOrderOverRandomNames) {
    for (std::uint32_t round = 0; round < 20; ++round) {
        const std::uint32_t seed = kSeed + round;
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomNames names(seed);
        const std::vector<std::string> pool = PathPool(names, 48);
        std::vector<std::vector<int>> cmp(pool.size(), std::vector<int>(pool.size()));
        for (std::size_t i = 0; i < pool.size(); ++i) {
            for (std::size_t j = 0; j < pool.size(); ++j) {
                cmp[i][j] = Sign(CompareFolderPaths(pool[i], pool[j]));
                ASSERT_EQ(cmp[i][j], Sign(CompareFolderPaths(pool[i], pool[j])))
                    << "inconsistent: " << pool[i] << " | " << pool[j];
                ASSERT_EQ(cmp[i][j] == 0, pool[i] == pool[j])
                    << "equal only when identical: " << pool[i] << " | " << pool[j];
                if (j < i) {
                    ASSERT_EQ(cmp[i][j], -cmp[j][i])
                        << "antisymmetry: " << pool[i] << " | " << pool[j];
                }
            }
        }
        for (std::size_t i = 0; i < pool.size(); ++i) {
            for (std::size_t j = 0; j < pool.size(); ++j) {
                if (cmp[i][j] >= 0) continue;
                for (std::size_t k = 0; k < pool.size(); ++k) {
                    if (cmp[j][k] < 0) {
                        ASSERT_LT(cmp[i][k], 0)
                            << "transitivity: " << pool[i] << " < " << pool[j] << " < " << pool[k];
                    }
                }
            }
        }
    }
}

struct Node {
    std::string path;
    int parent;  // -1 for the tree information folder
    bool listed;
};

// A random tree below "T", whose siblings have distinct names, some of them equal but for case.
std::vector<Node> RandomTree(RandomNames& names, std::size_t size) {
    std::vector<Node> nodes = {{"T", -1, false}};
    std::vector<std::vector<std::string>> children(1);
    while (nodes.size() < size) {
        const int parent = static_cast<int>(names.rng()() % nodes.size());
        std::string name = names.Name();
        auto& siblings = children[static_cast<std::size_t>(parent)];
        if (!siblings.empty() && names.rng()() % 3 == 0) {
            name = names.CaseVariant(siblings[names.rng()() % siblings.size()]);
        }
        if (std::find(siblings.begin(), siblings.end(), name) != siblings.end()) continue;
        siblings.push_back(name);
        nodes.push_back({nodes[static_cast<std::size_t>(parent)].path + "/" + name, parent,
                         names.rng()() % 4 != 0});
        children.emplace_back();
    }
    return nodes;
}

TEST(FolderOrder, KeepsEverySubtreeTogetherAfterItsFolder) {
    for (std::uint32_t round = 0; round < 200; ++round) {
        const std::uint32_t seed = kSeed + 1000 + round;
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomNames names(seed);
        const std::vector<Node> nodes = RandomTree(names, 2 + round % 60);

        std::vector<std::size_t> listed;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].listed) listed.push_back(i);
        }
        std::vector<std::string> firstOrder;
        for (int shuffle = 0; shuffle < 2; ++shuffle) {
            std::shuffle(listed.begin(), listed.end(), names.rng());
            std::vector<std::string> order;
            for (const std::size_t i : listed) order.push_back(nodes[i].path);
            std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
                return CompareFolderPaths(a, b) < 0;
            });
            ASSERT_EQ(order.size(), listed.size());
            if (shuffle == 0) {
                firstOrder = order;
            } else {
                ASSERT_EQ(order, firstOrder) << "the order depends on the order of adding";
            }
        }

        // Position of each listed node in the list.
        std::vector<int> at(nodes.size(), -1);
        for (std::size_t p = 0; p < firstOrder.size(); ++p) {
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                if (nodes[i].path == firstOrder[p]) at[i] = static_cast<int>(p);
            }
        }
        // For every folder, listed or not: the listed folders at and below it stand together,
        // and the folder itself, when listed, comes first among them.
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            std::vector<int> positions;
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                int up = static_cast<int>(i);
                while (up != -1 && up != static_cast<int>(n))
                    up = nodes[static_cast<std::size_t>(up)].parent;
                if (up == static_cast<int>(n) && at[i] >= 0) positions.push_back(at[i]);
            }
            if (positions.empty()) continue;
            std::sort(positions.begin(), positions.end());
            std::string listing;
            for (const std::string& path : firstOrder) listing += "\n  " + path;
            ASSERT_EQ(positions.back() - positions.front() + 1, static_cast<int>(positions.size()))
                << "the subtree of " << nodes[n].path << " is split in:" << listing;
            if (at[n] >= 0) {
                ASSERT_EQ(at[n], positions.front())
                    << nodes[n].path << " comes after a folder below it in:" << listing;
            }
        }
    }
}

// --- Names stored in UTF-8 or in CP932 ---

// Siblings in their order, folded then exact: case pairs of several scripts, kanji whose code
// points run against their CP932 codes, single-byte katakana, and a WAVE DASH as Linux tools write
// it (it sorts as the FULLWIDTH TILDE the document holds). Byte order would differ in each.
const std::vector<std::string> kOrderedSiblings = {
    "aa", "Ab", "α",  "Ω",                                             // α Ω: folded ω after α
    "а",  "Ё",  "ё",                                                   // а Ё ё: Ё folds to ё
    "あ", "ア", "一", "亜", "東京一", "東京〜大阪", "Ａ", "ａ", "ｂ",  // Ａ ａ ｂ
    "ｱ",
};

// A tree of those names two levels deep, in UTF-8, as paths below "T".
std::vector<std::string> Utf8Tree() {
    std::vector<std::string> paths;
    for (const std::string& name : kOrderedSiblings) {
        paths.push_back("T/" + name);
        for (const char* below : {"а", "Ё", "一", "亜"}) {
            paths.push_back("T/" + name + "/" + below);
        }
    }
    return paths;
}

// The same paths with all their names in CP932, or some: a name by its last byte, so that a
// folder is stored one way in every path that holds it.
std::vector<std::string> InCp932(const std::vector<std::string>& paths, bool everyName) {
    std::vector<std::string> converted;
    for (std::string_view path : paths) {
        std::string out;
        for (;;) {
            const std::size_t slash = path.find('/');
            const std::string name(path.substr(0, slash));
            const bool convert = everyName || static_cast<unsigned char>(name.back()) % 2 == 1;
            out += convert ? cp932::FromUtf8(name) : name;
            if (slash == std::string_view::npos) break;
            out += '/';
            path.remove_prefix(slash + 1);
        }
        converted.push_back(out);
    }
    return converted;
}

std::vector<std::size_t> SortedIndexes(const std::vector<std::string>& paths) {
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(kSeed);
    std::shuffle(order.begin(), order.end(), random);
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return CompareFolderPaths(paths[x], paths[y]) < 0;
    });
    return order;
}

TEST(FolderOrderOfStoredNames, SortsByCharactersWhateverTheEncoding) {
    const std::vector<std::string> utf8 = Utf8Tree();
    const std::vector<std::size_t> expected = SortedIndexes(utf8);
    EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end())) << "not in character order";
    EXPECT_EQ(SortedIndexes(InCp932(utf8, true)), expected) << "CP932 names";
    EXPECT_EQ(SortedIndexes(InCp932(utf8, false)), expected) << "names of both kinds";
}

struct NameOrderCase {
    const char* label;
    std::string before;
    std::string after;
};

// Names with bytes that are not CP932 characters: a lead byte that starts none counts as
// U+DC00 plus the byte, and the next byte is read as a character of its own.
const NameOrderCase kNameOrderCases[] = {
    {"ByTheByteAfterAnUndefinedPair",
     "\x85"
     "a",
     "\x85"
     "Z"},
    {"ByTheFoldedByteAfterALeadByte",
     "\x81"
     "a",
     "\x81"
     "B"},
    {"LeadAtTheEndBeforeAPair", "\x81\x40", "\x81"},
    {"EscapeAfterKanji", "\x88\xEA", "\x85\x40"},
    {"EscapeBeforePrivateUseSingleByte", "\x85\x40", "\xFF"},
    {"EscapeBeforeFullWidth", "\x85\x40", "\x82\x60"},
    {"Utf8AndCp932OfOneCharacterByBytes", "\x95\x5C", "表"},
    {"CaseFirstThenTheEncoding", "\x84\x46", "ё"},  // Ё ё
};

TEST(FolderOrderOfStoredNames, BytesThatAreNoCharacter) {
    for (const NameOrderCase& c : kNameOrderCases) {
        EXPECT_LT(CompareFolderNames(c.before, c.after), 0) << c.label;
        EXPECT_GT(CompareFolderNames(c.after, c.before), 0) << c.label;
    }
}

// On real files: one tree stored twice gives one document. Only Linux stores names in CP932 bytes.
#if !defined(_WIN32)
TEST(FolderOrderOfStoredNames, UnpackedEitherWayGivesOneDocument) {
    test::TempDir dir;
    const std::vector<std::string> utf8 = Utf8Tree();
    for (const bool cp932Names : {false, true}) {
        const std::string root = dir / (cp932Names ? "cp932" : "utf8");
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const std::string path = cp932Names ? cp932::FromUtf8(utf8[i]) : utf8[i];
            test::WriteFile(root + path.substr(1) + "/Item.dat",
                            "t" + std::to_string(i) + "\tu\t\t\t\t\t\t\t\t\t\t\r\n");
        }
    }
    test::Golden expected;
    for (const std::size_t i : SortedIndexes(utf8)) {
        const std::string& path = utf8[i];
        const long level = static_cast<long>(std::count(path.begin(), path.end(), '/'));
        expected.Folder(level, cp932::FromUtf8(path.substr(path.rfind('/') + 1)))
            .Item("t" + std::to_string(i), "u");
    }
    for (const char* tree : {"utf8", "cp932"}) {
        const test::ProcessResult run = test::RunProgram(
            faults::ProgramPath(), {dir / tree, dir / (std::string(tree) + ".fk")});
        EXPECT_EQ(run.status, 0) << tree << ": " << run.err;
        EXPECT_TRUE(test::ReadFile(dir / (std::string(tree) + ".fk")) == expected.bytes()) << tree;
    }
}
#endif

}  // namespace
}  // namespace piko
