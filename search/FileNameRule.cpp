/*
 * Judges file names for a search: the constructor lowers the patterns and the name looked for
 * once, FitsPatterns checks extensions unless the listing applied a lone pattern, and
 * MatchFileName compares the name's base either by containment or by trimmed equality.
 */
#include "search/FileNameRule.h"

#include "platform/TextCase.h"
#include "search/PathNames.h"

#include <string_view>

namespace {
constexpr std::int32_t kNameContains = 1;
} // namespace

FileNameRule::FileNameRule(std::vector<std::string> patterns, const std::string& fileName, std::int32_t findOption)
    : lowerFileName_(platform::LowerCase(fileName)), findOption_(findOption) {
    // A lone catch-all is still stored in lowerPatterns_, so FitsPatterns accepts every name
    // without the listing applying any pattern.
    if (patterns.size() == 1 && patterns.front() != "*" && patterns.front() != "*.*") filePattern_ = patterns.front();
    for (std::string& pattern : patterns) lowerPatterns_.push_back(platform::LowerCase(pattern));
}

bool FileNameRule::FitsPatterns(const std::string& name) const {
    if (lowerPatterns_.empty()) return false;
    if (lowerPatterns_.size() == 1) return true; // the listing has applied it
    // Each pattern is compared whole with the lowered extension, so no wildcard is expanded here.
    const std::string extension = platform::LowerCase(ExtensionOf(name));
    for (const std::string& pattern : lowerPatterns_)
        if (pattern == extension) return true;
    return false;
}

// The listing has already told files from folders, so only the name is judged here.
bool FileNameRule::MatchFileName(const std::string& name) const {
    std::string base = platform::LowerCase(FileTitle(name));
    // Only the part after the last dot goes: "report.tar.gz" leaves "report.tar".
    if (const auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);

    // An empty base never matches, not even an empty name looked for.
    if (findOption_ == kNameContains) return !base.empty() && base.find(lowerFileName_) != std::string::npos;

    auto trimmed = [](std::string_view text) {
        const auto first = text.find_first_not_of(' ');
        if (first == std::string_view::npos) return std::string_view();
        // find_last_not_of cannot fail here, since a non-blank was found.
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    return trimmed(base) == trimmed(lowerFileName_);
}
