// What the Windows side of the writing door shares: names opened relative to an open folder's
// handle, and the marks that make a file vanish with its last handle or stay.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <optional>
#include <string>
#include <string_view>

namespace piko::win {

// The error number a status of the native functions is told by.
int ErrorOfStatus(NTSTATUS status);

// Opens (or, by `disposition`, makes) the name in the open folder, exactly as named (links in
// it are followed unless `options` has FILE_OPEN_REPARSE_POINT); the handle, or nothing with
// `error` set.
std::optional<HANDLE> OpenInFolder(HANDLE folder, std::string_view name, ACCESS_MASK access,
                                   ULONG share, ULONG disposition, ULONG options, int& error);

// Marks the open file to go when its last handle closes, or takes the mark back. 0 or an error
// number.
int MarkForDeletion(HANDLE file, bool deleted);
// Whether the open file carries that mark.
bool MarkedForDeletion(HANDLE file);

// Gives the open file the name in the open folder, over a file of that name when `replace`; the
// mark for deletion goes first, so the file keeps the name. 0 or an error number (EEXIST).
int RenameOpen(HANDLE file, HANDLE folder, std::string_view name, bool replace);

// The open file's name in its folder; nothing when it cannot be said.
std::optional<std::string> LeafNameOf(HANDLE file);

}  // namespace piko::win
