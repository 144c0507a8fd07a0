// The program that opens a file, as the shell decides on a double click.

#include "platform/Applications.h"

#include "platform/windows/WideText.h"

#include <shellapi.h>
#include <shlwapi.h>

namespace platform {

std::string DefaultApplicationFor(const std::string& path) {
    std::wstring wide;
    // The shell takes plain paths here; those of MAX_PATH or more have no program.
    if (path.empty() || !ToUtf16(path, wide) || wide.size() >= MAX_PATH) return {};
    wchar_t program[MAX_PATH] = {};
    // Above 32 the call found a program (a program itself gives its own path); at or below it,
    // the value is an error code.
    const auto result = reinterpret_cast<INT_PTR>(::FindExecutableW(wide.c_str(), nullptr, program));
    if (result > 32 && program[0] != L'\0') return ToUtf8(program);
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    // Where the shell's own lookup finds nothing, the association of the file's extension may
    // still name a program (wine keeps its associations there only).
    DWORD length = MAX_PATH;
    if (::AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, ::PathFindExtensionW(wide.c_str()), nullptr, program,
                            &length) != S_OK)
        return {};
    return ToUtf8(program);
}

} // namespace platform
