// The three modal pickers on the system's own dialogs: the open-file dialog for an old-format
// tree information file, the save-file dialog for the destination document and the shell's
// folder browser for a new-format tree information folder (or an archive beside the folders).
// Each starts in `initialFolder` and returns the chosen path, or the empty text for a cancel or
// a failure.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "window_model.h"

namespace piko::win32 {

// Starts with an empty file name and the first filter selected; accepts only an existing file in
// an existing folder; no read-only check box.
std::wstring ShowOpenDialog(HWND owner, const std::vector<PickerFilter>& filters,
                            const std::wstring& initialFolder);

// Starts with an empty file name; returns the name as chosen or typed, without adding an
// extension and without asking about an existing file.
std::wstring ShowSaveDialog(HWND owner, const PickerFilter& filter,
                            const std::wstring& initialFolder);

// Opens with `initialFolder` selected and `title` above the tree. `flags` are the browser's
// option bits; when `files` has a pattern, the files it names are offered beside the folders.
// A choice without a file-system path gives the empty text.
std::wstring BrowseForFolder(HWND owner, const std::wstring& title,
                             const std::wstring& initialFolder, int flags,
                             const PickerFilter& files);

// The filter list the file dialogs read: description, NUL, patterns separated by ";", NUL, for
// each filter, and a second NUL at the end.
std::wstring FilterList(const std::vector<PickerFilter>& filters);

// True when `name` (a file's name) ends in one of the filter's patterns' endings ("*.tgz"),
// without regard to the case of ASCII letters, as the system's file dialogs compare.
bool MatchesFilter(const std::wstring& name, const PickerFilter& filter);

}  // namespace piko::win32
