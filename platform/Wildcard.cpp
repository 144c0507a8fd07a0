#include "platform/Wildcard.h"

#include "platform/TextCase.h"

#include <string>

namespace platform {

bool MatchesWildcard(std::string_view nameText, std::string_view patternText) {
    const std::string name = LowerCase(nameText);
    const std::string pattern = LowerCase(patternText);
    std::size_t n = 0, p = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t length = CharacterLength(name, n);
            if (pattern[p] == '?') {
                n += length;
                ++p;
                continue;
            }
            if (pattern.compare(p, length, name, n, length) == 0 && CharacterLength(pattern, p) == length) {
                n += length;
                p += length;
                continue;
            }
        }
        if (starP == std::string::npos) return false;
        // Let the last star take one more character and try again from there.
        starN += CharacterLength(name, starN);
        n = starN;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // A trailing ".*" also fits where the name has no dot left: "*.*" fits "README".
    return p == pattern.size() || pattern.substr(p) == ".*";
}

} // namespace platform
