// The folder list's order over random names: a strict weak ordering (in fact a total one: only
// identical paths compare equal), and one that keeps every subtree together, its folder first,
// whatever characters the names hold and whatever order the folders are added in.
#include "folder_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace piko
