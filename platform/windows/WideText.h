#pragma once

#include "platform/FileTimes.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Text crosses into the system as UTF-16 and comes back as UTF-8. Names that are not valid
// UTF-16 (a lone surrogate, which the system allows in a name) come back as the three bytes that
// UTF-8 would give the surrogate on its own, and go in again unchanged, so that every name the
// system lists can be used as a path.
std::string ToUtf8(std::wstring_view text);
// False when the text is not UTF-8 (or such a surrogate): it cannot name anything on this system.
bool ToUtf16(std::string_view text, std::wstring& wide);
// Text to show: as ToUtf16, with U+FFFD for each byte that is not UTF-8.
std::wstring ToUtf16Text(std::string_view text);

// The path in the "\\?\" form that the wide functions take beyond MAX_PATH: absolute, with
// backslashes, "." and ".." resolved in the text, and each name kept exactly (also with trailing
// dots or spaces, which the plain form would drop). None for a path that cannot name anything.
std::optional<std::wstring> LongPath(const std::string& path);

// `folder` and `name` joined by one backslash.
std::wstring JoinPath(const std::wstring& folder, std::wstring_view name);

// The file time's moment; the times before 1678 and after 2262 that FileTime cannot hold come
// back as its earliest and latest moments.
FileTime FromFileTime(const FILETIME& time);
// None for a moment before 1601, which a FILETIME cannot hold.
std::optional<FILETIME> ToFileTime(FileTime time);

// Two names or paths as the file system compares them: without regard to case.
bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b);

} // namespace platform
