// What a replacing file is given on Windows, before a byte of the document is written: the old
// file's security descriptor as it is, its attributes and its creation time; what a new file
// cannot be given makes the old one be written over instead.
#include "file_attributes.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "windows_support.h"

#ifndef STATUS_BUFFER_OVERFLOW
#define STATUS_BUFFER_OVERFLOW static_cast<NTSTATUS>(0x80000005L)
#endif
#ifndef STATUS_BUFFER_TOO_SMALL
#define STATUS_BUFFER_TOO_SMALL static_cast<NTSTATUS>(0xC0000023L)
#endif

namespace piko {

namespace {

// The attributes a replaced document keeps, as ReplaceFileW keeps them (read-only aside: such a
// file is never opened for writing).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr std::wstring_view kDataStream = L"::$DATA";

// Whether the file has streams beside its data: a download's mark (Zone.Identifier), a program's
// own notes. A file system that has no named streams says so by refusing the question.
bool HasNamedStreams(HANDLE file, bool& known) {
    std::vector<unsigned char> buffer(4096);
    for (;;) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryInformationFile(
            file, &io, buffer.data(), static_cast<ULONG>(buffer.size()), FileStreamInformation);
        if (status == STATUS_BUFFER_OVERFLOW || status == STATUS_BUFFER_TOO_SMALL) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        known = NT_SUCCESS(status) || status == static_cast<NTSTATUS>(0xC000000DL) ||  // invalid
                status == static_cast<NTSTATUS>(0xC0000002L) ||  // not implemented
                status == static_cast<NTSTATUS>(0xC00000BBL) ||  // not supported
                status == static_cast<NTSTATUS>(0xC0000003L);    // invalid class
        if (!NT_SUCCESS(status) || io.Information == 0) return false;
        for (std::size_t at = 0;;) {
            const auto* stream = reinterpret_cast<const FILE_STREAM_INFORMATION*>(&buffer[at]);
            const std::wstring_view name(stream->StreamName,
                                         stream->StreamNameLength / sizeof(wchar_t));
            if (name != kDataStream) return true;
            if (stream->NextEntryOffset == 0) return false;
            at += stream->NextEntryOffset;
        }
    }
}

// A reparse point of the file's own (a cloud file's placeholder, a deduplicated file) and
// encryption belong to the file, and so do named streams: a new file would lose them.
bool NewFileCanBeLike(HANDLE from, HANDLE to) {
    FILE_ATTRIBUTE_TAG_INFO old{};
    FILE_ATTRIBUTE_TAG_INFO fresh{};
    if (!GetFileInformationByHandleEx(from, FileAttributeTagInfo, &old, sizeof old) ||
        !GetFileInformationByHandleEx(to, FileAttributeTagInfo, &fresh, sizeof fresh)) {
        return false;
    }
    if ((old.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    if ((old.FileAttributes & FILE_ATTRIBUTE_ENCRYPTED) !=
        (fresh.FileAttributes & FILE_ATTRIBUTE_ENCRYPTED)) {
        return false;
    }
    bool known = false;
    return !HasNamedStreams(from, known) && known;
}

std::vector<unsigned char> SecurityOf(HANDLE file, SECURITY_INFORMATION parts) {
    DWORD needed = 0;
    GetKernelObjectSecurity(file, parts, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<unsigned char> descriptor(needed);
    if (!GetKernelObjectSecurity(file, parts, descriptor.data(), needed, &needed)) return {};
    return descriptor;
}

bool SameOwner(PSECURITY_DESCRIPTOR a, PSECURITY_DESCRIPTOR b) {
    PSID ownerA = nullptr;
    PSID ownerB = nullptr;
    BOOL defaulted = FALSE;
    return GetSecurityDescriptorOwner(a, &ownerA, &defaulted) &&
           GetSecurityDescriptorOwner(b, &ownerB, &defaulted) && ownerA != nullptr &&
           ownerB != nullptr && EqualSid(ownerA, ownerB);
}

// The access control list exactly as the old file has it, inherited entries and protection
// from inheritance included: both files are in one folder, so what it passes on is the same. The
// owner is given where it differs and this user may give it (an administrator's file to an
// administrator); the primary group, which decides no access on Windows, where it can be.
bool GiveSecurity(HANDLE from, HANDLE to) {
    std::vector<unsigned char> old = SecurityOf(
        from, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    std::vector<unsigned char> fresh = SecurityOf(to, OWNER_SECURITY_INFORMATION);
    if (old.empty() || fresh.empty()) return false;
    if (!SameOwner(old.data(), fresh.data()) &&
        !SetKernelObjectSecurity(to, OWNER_SECURITY_INFORMATION, old.data())) {
        return false;
    }
    SetKernelObjectSecurity(to, GROUP_SECURITY_INFORMATION, old.data());
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(old.data(), &control, &revision)) return false;
    const SECURITY_INFORMATION dacl =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return SetKernelObjectSecurity(to, dacl, old.data()) != FALSE;
}

bool Compressed(HANDLE file) {
    FILE_BASIC_INFO basic{};
    return GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
           (basic.FileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
}

// The attributes and the creation time; compression as the old file has it, whatever the
// folder gives new files.
bool GiveAttributes(HANDLE from, HANDLE to) {
    FILE_BASIC_INFO old{};
    if (!GetFileInformationByHandleEx(from, FileBasicInfo, &old, sizeof old)) return false;
    FILE_BASIC_INFO given{};
    given.CreationTime = old.CreationTime;
    const DWORD kept = old.FileAttributes & kKeptAttributes;
    given.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(to, FileBasicInfo, &given, sizeof given)) return false;
    const bool compressed = (old.FileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
    if (Compressed(to) == compressed) return true;
    USHORT format = compressed ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    return DeviceIoControl(to, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned,
                           nullptr) != FALSE;
}

}  // namespace

bool GiveAttributesOf(int from, const fs::Status&, int to) {
    const HANDLE source = win::HandleOf(from);
    const HANDLE target = win::HandleOf(to);
    return NewFileCanBeLike(source, target) && GiveSecurity(source, target) &&
           GiveAttributes(source, target);
}

}  // namespace piko
