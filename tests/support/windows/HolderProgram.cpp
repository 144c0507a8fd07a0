// barrelo_file_holder: holds files open the way another program would, for the tests.
//
//   barrelo_file_holder read|write|map|none SHARING PATH...   opens every path, then waits
//   barrelo_file_holder save SHARING PATH                      saves PATH over and over
//
// SHARING says what others may do meanwhile: "-" nothing, "r" read, "rw" read and write, "rwd"
// also delete or rename. The program writes "y" on its output once it holds everything (or has
// saved once), "n" when it could not, and then runs until it is ended.

#include <windows.h>

#include <cstdlib>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

void Tell(char status) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &status, 1, &written, nullptr);
}

DWORD SharingOf(const std::wstring& text) {
    DWORD sharing = 0;
    if (text.find(L'r') != std::wstring::npos) sharing |= FILE_SHARE_READ;
    if (text.find(L'w') != std::wstring::npos) sharing |= FILE_SHARE_WRITE;
    if (text.find(L'd') != std::wstring::npos) sharing |= FILE_SHARE_DELETE;
    return sharing;
}

bool Hold(const std::wstring& way, DWORD sharing, const std::wstring& path) {
    const DWORD access = way == L"write" ? GENERIC_WRITE : way == L"none" ? FILE_READ_ATTRIBUTES : GENERIC_READ;
    const HANDLE file = ::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (way != L"map") return true; // held until the process ends
    // A mapped view keeps the file in use after both handles are closed.
    const HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = mapping != nullptr ? ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (mapping != nullptr) ::CloseHandle(mapping);
    ::CloseHandle(file);
    return view != nullptr;
}

// Writes a new file, renames it over `path` while holding it, then lets go of the one before.
[[noreturn]] void SaveOverAndOver(const std::wstring& path) {
    const std::wstring temporary = path + L".tmp";
    HANDLE previous = INVALID_HANDLE_VALUE;
    for (;;) {
        // Others may read it, and it may be renamed while open: that is how it takes the place of
        // the old one, and how the next one takes its place.
        const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE || !::WriteFile(file, "take", 4, &written, nullptr)) std::exit(1);
        // The rename waits while someone holds the old file without delete sharing.
        while (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) ::Sleep(0);
        if (previous != INVALID_HANDLE_VALUE) {
            ::CloseHandle(previous);
        } else {
            Tell('y');
        }
        previous = file;
    }
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 4) {
        Tell('n');
        return 2;
    }
    const std::wstring way = arguments[1];
    if (way == L"save") SaveOverAndOver(arguments[3]);
    const DWORD sharing = SharingOf(arguments[2]);
    bool all = true;
    for (int i = 3; i < count; ++i) all = Hold(way, sharing, arguments[i]) && all;
    Tell(all ? 'y' : 'n');
    ::Sleep(INFINITE);
    return 0;
}
