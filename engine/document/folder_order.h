// The order of folders in the document: each folder directly before the folders below it,
// whatever characters the names hold; letters compare without regard to case (Unicode simple case
// folding), and names equal but for case by their exact characters, so the order never depends
// on how a directory lists them. A name weighs its characters, not its bytes: one that is not
// valid UTF-8 (unpacked with its Windows CP932 bytes) is decoded by Microsoft's table, so a tree
// sorts the same whichever way its names are stored.
#pragma once

#include <string_view>

namespace piko {

// Negative, zero or positive as folder name a sorts before, with or after folder name b (one
// name, no separator): by folded code points, then exact code points, then bytes. Folding also
// takes the JIS forms of the seven characters that CP932 holds under Microsoft's code points
// (WAVE DASH as FULLWIDTH TILDE, ...) as those. A lead byte that starts no CP932 character weighs
// U+DC00 plus the byte.
int CompareFolderNames(std::string_view a, std::string_view b);

// Negative, zero or positive as path a sorts before, with or after path b. The paths compare
// folder name by folder name; in a name each character weighs its code point, folded for the
// first comparison and exact for the tie-break, which is settled before the next name is looked
// at. A name ends before every character a name can hold, and a path that ends before the other
// comes first.
int CompareFolderPaths(std::string_view a, std::string_view b);

}  // namespace piko
