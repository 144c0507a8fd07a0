/*
 * Converts text between UTF-8 and UTF-16, turns a path into an absolute long-prefixed form, joins
 * paths, converts FILETIME to and from FileTime and compares names ignoring case. LongPath rests
 * on ToUtf16 and Normalized; for a relative path it builds an absolute one and passes it through
 * LongPath again.
 */
#include "platform/windows/WideText.h"

#include <cwctype>
#include <limits>
#include <vector>

namespace platform {
namespace {

// A path that already starts with either prefix is passed on as given, without normalizing.
constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// Writes one code point as one to four bytes; for example U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29
// = 0xA9. A lone surrogate gets the three-byte form.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Resolves "." and ".." in the components after `root` and joins them with single backslashes.
std::wstring Normalized(std::wstring_view root, std::wstring_view rest) {
    std::vector<std::wstring_view> parts;
    std::size_t at = 0;
    // Running while at equals the size reads the final component too; empty parts from doubled or
    // trailing separators and "." are dropped, and ".." above the root is dropped, so "a\.\b\..\c"
    // leaves a and c.
    while (at <= rest.size()) {
        std::size_t end = at;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        const std::wstring_view part = rest.substr(at, end - at);
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    // The root already ends in a backslash, so an empty rest yields the root alone, such as
    // "\\?\C:\".
    std::wstring path(root);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) path += L'\\';
        path += parts[i];
    }
    return path;
}

} // namespace

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // A high and a low surrogate make one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. An unpaired surrogate is written on its own.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

// Returns false at the first invalid byte, leaving in `wide` whatever was decoded before it.
bool ToUtf16(std::string_view text, std::wstring& wide) {
    wide.clear();
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms and values beyond Unicode name nothing; surrogates are let through.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return false;
        // 0x1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give D83D and its low ten bits
        // 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (code >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return true;
}

// Text that ToUtf16 rejects is decoded by the system instead, which replaces invalid sequences; a
// failing size query gives an empty string.
std::wstring ToUtf16Text(std::string_view text) {
    std::wstring wide;
    if (ToUtf16(text, wide)) return wide;
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    wide.assign(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Gives none for empty text, invalid UTF-8 or an embedded null.
std::optional<std::wstring> LongPath(const std::string& path) {
    std::wstring wide;
    if (path.empty() || !ToUtf16(path, wide) || wide.find(L'\0') != std::wstring::npos) return std::nullopt;
    if (wide.starts_with(kLongPrefix) || wide.starts_with(kDevicePrefix)) return wide;

    if (wide.size() >= 2 && IsSeparator(wide[0]) && IsSeparator(wide[1])) {
        // A share: \\server\share\rest becomes \\?\UNC\server\share\rest.
        return Normalized(L"\\\\?\\UNC\\", std::wstring_view(wide).substr(2));
    }
    const bool hasDrive = wide.size() >= 2 && wide[1] == L':' && std::iswalpha(wide[0]);
    // "C:/x/./y/../z.wav" becomes "\\?\C:\x\z.wav".
    if (hasDrive && wide.size() >= 3 && IsSeparator(wide[2])) {
        std::wstring root = std::wstring(kLongPrefix) + wide.substr(0, 2) + L'\\';
        std::wstring full = Normalized(root, std::wstring_view(wide).substr(3));
        return full;
    }
    std::wstring absolute;
    if (hasDrive) {
        // "C:take.wav" is relative to the current folder of drive C, which only the system knows.
        const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        if (size == 0) return std::nullopt;
        absolute.resize(size);
        const DWORD written = ::GetFullPathNameW(wide.c_str(), size, absolute.data(), nullptr);
        // A second answer that no longer fits the buffer from the first call is treated as
        // failure.
        if (written == 0 || written >= size) return std::nullopt;
        absolute.resize(written);
        return LongPath(ToUtf8(absolute));
    }
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return std::nullopt;
    std::wstring current(size, L'\0');
    const DWORD written = ::GetCurrentDirectoryW(size, current.data());
    if (written == 0 || written >= size) return std::nullopt;
    current.resize(written);
    if (IsSeparator(wide[0])) {
        // "\take.wav" starts at the root of the current folder's drive or share.
        const std::size_t rootEnd =
            current.size() >= 2 && current[1] == L':' ? 2 : current.find(L'\\', current.find(L'\\', 2) + 1);
        absolute = current.substr(0, rootEnd) + wide;
    } else {
        absolute = JoinPath(current, wide);
    }
    return LongPath(ToUtf8(absolute));
}

std::wstring JoinPath(const std::wstring& folder, std::wstring_view name) {
    std::wstring path = folder;
    // A backslash is added only when the folder lacks one; an empty folder yields the name alone.
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path += name;
    return path;
}

namespace {
// 100-nanosecond intervals from 1 January 1601 to 1 January 1970.
constexpr long long kTicksTo1970 = 116'444'736'000'000'000LL;
using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
} // namespace

FileTime FromFileTime(const FILETIME& time) {
    const auto ticks =
        static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    const long long since1970 = ticks - kTicksTo1970;
    // Limits the tick count so that multiplying it by 100 cannot overflow; times beyond that clamp
    // to FileTime's max or min.
    constexpr long long kLimit = std::numeric_limits<long long>::max() / 100;
    if (since1970 > kLimit) return FileTime::max();
    if (since1970 < -kLimit) return FileTime::min();
    return FileTime(std::chrono::nanoseconds(since1970 * 100));
}

std::optional<FILETIME> ToFileTime(FileTime time) {
    // Flooring takes the earlier tick for a time between ticks; a negative count lies before 1601,
    // which FILETIME cannot hold.
    const long long ticks = std::chrono::floor<Ticks>(time.time_since_epoch()).count() + kTicksTo1970;
    if (ticks < 0) return std::nullopt;
    FILETIME result{};
    result.dwLowDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) & 0xFFFFFFFFu);
    result.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    return result;
}

bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // An ordinal comparison with case ignored, independent of the user's locale.
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace platform
