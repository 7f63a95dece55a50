/*
 * Runs the system's open and save dialogs and the shell's folder browser, and returns the chosen
 * path, or an empty string when there is none. Opening and saving share FileDialog, which gets its
 * filter text from FilterList. BrowseForFolder passes a BrowseState to BrowseCallbackProc, which
 * selects the start folder and, when files are wanted, hands the shell a FilesOfFilter; its
 * ShouldShow then asks MatchesFilter about each item that is not a folder. The filter, the state
 * and the buffers are locals that the dialogs point into, so they must last until the modal call
 * returns.
 */
#include "win32_pickers.h"

// clang-format off
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>
// clang-format on

#include <cwctype>

#include "win32_text.h"

namespace piko::win32 {

namespace {

// The longest path the wide functions take, with its NUL: no chosen path is ever cut off.
constexpr DWORD kPathRoom = 32768;

// The folder browser's option bits this front end adds: the dialog that can be resized and that
// offers files beside the folders.
constexpr UINT kNewDialogStyle = BIF_NEWDIALOGSTYLE;

// Turns "*.zip *.xml" into "*.zip;*.xml", the separator the file dialogs expect within one filter.
std::wstring Patterns(const std::string& spaced) {
    std::wstring patterns = Wide(spaced);
    for (wchar_t& c : patterns) {
        if (c == L' ') c = L';';
    }
    return patterns;
}

// The buffers are far longer than the path, so the string is cut at the first NUL. Without a NUL,
// find gives npos and the whole buffer is kept.
std::wstring Chosen(const std::wstring& buffer) { return buffer.substr(0, buffer.find(L'\0')); }

std::wstring FileDialog(HWND owner, const std::vector<PickerFilter>& filters,
                        const std::wstring& initialFolder, bool save) {
    // Kept in a local because the dialog structure stores only a pointer to it.
    const std::wstring filterList = FilterList(filters);
    // Zero-filled because the dialog also reads this buffer, as the file name to start with; a
    // leading NUL means none.
    std::wstring file(kPathRoom, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = GetModuleHandleW(nullptr);
    dialog.lpstrFilter = filterList.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kPathRoom;
    dialog.lpstrInitialDir = initialFolder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    // Only opening insists that the file exists; a save may name a new one.
    if (!save) dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    return chosen ? Chosen(file) : std::wstring();
}

// The browser's list: folders always, files only where the filter names them. A ZIP file, which
// the shell shows as a folder, is offered as one.
class FilesOfFilter : public IFolderFilter {
  public:
    explicit FilesOfFilter(const PickerFilter& files) : files_(files) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == IID_IFolderFilter) {
            *object = static_cast<IFolderFilter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the picker's stack for as long as the browser is open.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The fixed counts mean that no Release destroys the object; BrowseForFolder's scope ends its
    // life.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE ShouldShow(IShellFolder* folder, PCIDLIST_ABSOLUTE,
                                         PCUITEMID_CHILD item) override {
        // The value going in names the attribute to ask for; on return the bit stays set only if
        // the item has it. If the call fails, the item is judged by its name below.
        SFGAOF attributes = SFGAO_FOLDER;
        if (SUCCEEDED(folder->GetAttributesOf(1, &item, &attributes)) &&
            (attributes & SFGAO_FOLDER) != 0) {
            return S_OK;
        }
        STRRET name{};
        wchar_t text[MAX_PATH] = L"";
        // The parsing name keeps the extension even where the user's settings hide it from
        // display, and the filter needs the extension to match.
        if (FAILED(folder->GetDisplayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, &name)) ||
            FAILED(StrRetToBufW(&name, item, text, MAX_PATH))) {
            return S_FALSE;
        }
        return MatchesFilter(text, files_) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetEnumFlags(IShellFolder*, PCIDLIST_ABSOLUTE, HWND*,
                                           SHCONTF* flags) override {
        *flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
        // Files must be enumerated as well as folders, or ShouldShow would never be asked about
        // them.
        return S_OK;
    }

  private:
    PickerFilter files_;
};

struct BrowseState {
    const std::wstring* startFolder;
    FilesOfFilter* filter;  // null: folders only
};

int CALLBACK BrowseCallbackProc(HWND browser, UINT message, LPARAM value, LPARAM data) {
    const auto* state = reinterpret_cast<const BrowseState*>(data);
    if (message == BFFM_INITIALIZED) {
        // TRUE says that the value is a path string and not an item list. The selection can be set
        // only once the browser is initialised.
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(state->startFolder->c_str()));
    } else if (message == BFFM_IUNKNOWN && value != 0 && state->filter != nullptr) {
        IFolderFilterSite* site = nullptr;
        auto* unknown = reinterpret_cast<IUnknown*>(value);
        if (SUCCEEDED(
                unknown->QueryInterface(IID_IFolderFilterSite, reinterpret_cast<void**>(&site)))) {
            site->SetFilter(state->filter);
            // Gives back the reference QueryInterface took; the site is not needed after the
            // filter is set.
            site->Release();
        }
    }
    return 0;
}

std::wstring PathOf(PCIDLIST_ABSOLUTE item) {
    std::wstring path(kPathRoom, L'\0');
    if (SHGetPathFromIDListEx(item, path.data(), kPathRoom, GPFIDL_DEFAULT)) return Chosen(path);
    // Where the long form is missing, the short one.
    path.assign(MAX_PATH, L'\0');
    // This call takes no buffer size and relies on room for MAX_PATH characters, hence the assign
    // before it.
    if (SHGetPathFromIDListW(item, path.data())) return Chosen(path);
    // An item with no place in the file system has no path, and the caller sees the same empty
    // string as for a cancelled dialog.
    return {};
}

}  // namespace

// Each filter is a description and its patterns, both ended by NUL, and one more NUL closes the
// list: "ZIP" with "*.zip *.xml" gives "ZIP\0*.zip;*.xml\0\0".
std::wstring FilterList(const std::vector<PickerFilter>& filters) {
    std::wstring list;
    for (const PickerFilter& filter : filters) {
        list += Wide(filter.description);
        list += L'\0';
        list += Patterns(filter.pattern);
        list += L'\0';
    }
    list += L'\0';
    return list;
}

bool MatchesFilter(const std::wstring& name, const PickerFilter& filter) {
    auto lower = [](std::wstring text) {
        for (wchar_t& c : text) {
            // Folds ASCII letters only, whatever the locale; other characters must match exactly.
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        return text;
    };
    const std::wstring lowered = lower(name);
    // The added semicolon ends the last pattern like the others, so the loop needs no separate
    // step for it.
    std::wstring patterns = Patterns(filter.pattern) + L";";
    for (std::size_t start = 0, end; (end = patterns.find(L';', start)) != std::wstring::npos;
         start = end + 1) {
        std::wstring pattern = lower(patterns.substr(start, end - start));
        if (pattern.starts_with(L"*")) pattern.erase(0, 1);
        // "*.zip" has become ".zip", so "A.ZIP" matches, with 5 characters against 4, while a file
        // named just ".zip" does not. An empty pattern, as two spaces in a row leave, matches
        // nothing.
        if (!pattern.empty() && lowered.size() > pattern.size() && lowered.ends_with(pattern)) {
            return true;
        }
    }
    return false;
}

std::wstring ShowOpenDialog(HWND owner, const std::vector<PickerFilter>& filters,
                            const std::wstring& initialFolder) {
    return FileDialog(owner, filters, initialFolder, false);
}

std::wstring ShowSaveDialog(HWND owner, const PickerFilter& filter,
                            const std::wstring& initialFolder) {
    return FileDialog(owner, {filter}, initialFolder, true);
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& title,
                             const std::wstring& initialFolder, int flags,
                             const PickerFilter& files) {
    FilesOfFilter filter(files);
    const bool withFiles = !files.pattern.empty();
    BrowseState state{&initialFolder, withFiles ? &filter : nullptr};
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    // The caller's flags are kept and added to. The new dialog style needs COM initialised on the
    // calling thread beforehand.
    browse.ulFlags = static_cast<UINT>(flags) | kNewDialogStyle;
    if (withFiles) browse.ulFlags |= BIF_BROWSEINCLUDEFILES;
    browse.lpfn = BrowseCallbackProc;
    browse.lParam = reinterpret_cast<LPARAM>(&state);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse);
    if (item == nullptr) return {};
    std::wstring path = PathOf(item);
    // The item list belongs to the caller of SHBrowseForFolderW and is freed once PathOf has read
    // it.
    CoTaskMemFree(item);
    return path;
}

}  // namespace piko::win32
