#include "search/PathNames.h"

#include "platform/Paths.h"

namespace {
constexpr std::size_t kFileTitleBuffer = 255;
}

std::string FileTitle(std::string_view path) {
    const auto separator = path.rfind(platform::kPathSeparator);
    const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (name.size() >= kFileTitleBuffer) return {};
    return std::string(name);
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
