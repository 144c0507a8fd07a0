// The further path and file helpers of cFindFiles.

#include "search/cFindFiles.h"

#include "platform/Drives.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "search/DirectorySearch.h"
#include "search/Failure.h"
#include "search/PathNames.h"

namespace {

constexpr std::int32_t kLargestMaxChar = 257; // the 256-character buffer and its NUL
constexpr const char* kEllipsis = "...";

// The number of characters of a text, counting a UTF-8 sequence as one.
std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += platform::CharacterLength(text, at)) ++count;
    return count;
}

// The first `characters` characters of a text.
std::string FirstCharacters(const std::string& text, std::size_t characters) {
    std::size_t at = 0;
    for (; at < text.size() && characters > 0; --characters) at += platform::CharacterLength(text, at);
    return text.substr(0, at);
}

} // namespace

std::string cFindFiles::GetDriveFromPath(const std::string& sPath) const {
    std::string root = platform::DriveRootOf(sPath);
    return StripNulls(root);
}

std::string cFindFiles::CompactPath(const std::string& sPath, std::int32_t lMaxChar) const {
    if (lMaxChar > kLargestMaxChar) throw RuntimeFailure(FailureCode::InvalidArgument);
    if (lMaxChar <= 1) return {};
    const std::size_t limit = static_cast<std::size_t>(lMaxChar) - 1;
    std::string path = sPath;
    StripNulls(path);
    if (CharacterCount(path) <= limit) return path;

    const std::string ellipsis = kEllipsis;
    const auto separator = path.rfind(platform::kPathSeparator);
    const std::string last = separator == std::string::npos ? path : path.substr(separator);
    const std::size_t lastCount = CharacterCount(last);
    if (separator != std::string::npos && lastCount + ellipsis.size() <= limit) {
        // The start of the path, the ellipsis, and the last component whole.
        return FirstCharacters(path, limit - ellipsis.size() - lastCount) + ellipsis + last;
    }
    // Not even the last component fits: it is cut, and the ellipsis stands for the rest.
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    if (limit <= ellipsis.size()) return ellipsis.substr(0, limit);
    return FirstCharacters(name, limit - ellipsis.size()) + ellipsis;
}

bool cFindFiles::FileExist(const std::string& strFile) const {
    std::string path = strFile;
    // A directory search for a root finds no entry.
    if (!path.empty() && path == platform::PathRoot(path)) return false;
    // A folder given with a trailing separator is tested without it.
    if (path.size() > 1 && path.back() == platform::kPathSeparator) path.pop_back();
    return FindFirstEntry(path).has_value();
}

std::string cFindFiles::GetExecutable(const std::string& sPath) const {
    try {
        return desktop_ != nullptr ? desktop_->DefaultApplication(sPath) : std::string();
    } catch (...) {
        return {}; // ends quietly
    }
}

std::string cFindFiles::GetFileType(const std::string& sPath) const {
    return desktop_ != nullptr ? desktop_->FileTypeDescription(sPath) : std::string();
}
