#include "search/PathNames.h"

#include "platform/Paths.h"

std::string FileTitle(std::string_view path) {
    const auto separator = path.rfind(platform::kPathSeparator);
    // Every name that a file system holds has its title: the longest, of 255 bytes (or 255 UTF-16
    // units on Windows, up to 765 bytes here), fits no 255-byte buffer and was never found.
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string ExtensionOf(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view after = path.substr(dot + 1);
    if (after.find(platform::kPathSeparator) != std::string_view::npos || after.find(' ') != std::string_view::npos)
        return {};
    return std::string(after);
}

std::string& StripNulls(std::string& text) {
    const auto nul = text.find('\0');
    if (nul != std::string::npos) text.erase(nul);
    return text;
}
