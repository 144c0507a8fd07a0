// Default programs of MIME types, through the system's own MIME database: each type names the
// extension that stands for it, and the extension's association names the program.

#include "platform/Applications.h"

#include "platform/windows/WideText.h"

#include <shlwapi.h>

namespace platform {
namespace {

std::optional<std::wstring> ExtensionOfType(const std::wstring& type) {
    const std::wstring key = L"MIME\\Database\\Content Type\\" + type;
    wchar_t extension[MAX_PATH] = {};
    DWORD size = sizeof extension;
    if (::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Extension", RRF_RT_REG_SZ, nullptr, extension, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(extension);
}

} // namespace

std::string DefaultApplicationFor(const std::vector<std::string>& mimeTypes) {
    for (const std::string& type : mimeTypes) {
        std::wstring wide;
        if (!ToUtf16(type, wide)) continue;
        const auto extension = ExtensionOfType(wide);
        if (!extension) continue;
        wchar_t program[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        if (::AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, extension->c_str(), nullptr, program, &length) == S_OK &&
            program[0] != L'\0')
            return ToUtf8(program);
    }
    return {};
}

} // namespace platform
