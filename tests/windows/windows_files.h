// What the Windows door's tests make besides test_support.h's files and folders (which
// windows_files.cpp gives on Windows, through the wide functions at any length): wide paths,
// links and attributes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "test_support.h"

namespace piko::test {

// A UTF-8 path (lone surrogates as generalised UTF-8) in the form the wide functions take at any
// length; the test fails where there is none.
std::wstring WidePath(const std::string& path);

// A symbolic link at `link` to `target` (as the link holds it); false where the system makes
// none (Wine's CreateSymbolicLinkW says it made one and makes none).
bool MakeLink(const std::string& link, const std::string& target, bool folder);
void AddAttributes(const std::string& path, DWORD attributes);

// A folder holding "tree" with links in it: "tree/c" leads to the folder "elsewhere" beside the
// tree (its Item.dat a page "outside"), "tree/b/Item.dat" to the file "page.dat" (a page
// "linked"), and "tree/a/Item.dat" is a file (a page "a"). Made in `dir` by the system, or, under
// Wine, by the tests' fixture on the host (link_tree.sh, its folder in PIKO_LINK_TREE); nothing
// where neither can make links.
std::optional<std::string> LinkTree(const TempDir& dir);

}  // namespace piko::test
