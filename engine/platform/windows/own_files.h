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
// number. (Not every system says afterwards whether a file is marked: the caller knows.)
int MarkForDeletion(HANDLE file, bool deleted);

// Gives the open file the name in the open folder, over a file of that name when `replace`. A
// file `marked` for deletion loses the mark first, so that it keeps the name, and has it again
// when the name cannot be given. 0 or an error number (EEXIST).
int RenameOpen(HANDLE file, HANDLE folder, std::string_view name, bool replace, bool marked);

// The open file's name in its folder; nothing when it cannot be said.
std::optional<std::string> LeafNameOf(HANDLE file);

}  // namespace piko::win
