// The small dialog that asks which tree to export when an archive or a folder holds more than one
// of the selected format: the archive or folder named once above, a list of each tree's part
// inside it, OK and Cancel.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace piko::win32 {

// Shows the chooser modally over `owner`, the first part selected: the index of the part chosen,
// or nothing for a cancel. `container` and `parts` as the user reads them (UTF-8).
std::optional<std::size_t> ChooseSourceTree(HWND owner, const std::string& container, bool archive,
                                            const std::vector<std::string>& parts);

// The label above the list, with its access key.
std::wstring ChooserCaption(bool archive);

}  // namespace piko::win32
