#pragma once

#include <string_view>

namespace platform {

// Whether a name fits one listing pattern, by the Windows listing's rules: '*' stands for any run
// of characters, '?' for one character, letters compare without regard to case. The listing keeps
// the rules of DOS as well:
// - "*.*" alone fits every name;
// - a '*' just before a '.' runs no further than the name's last dot, so "*." fits the names
//   without a dot;
// - a '.' before '*', before '?' or at the end of the pattern is a dot or the end of the name, so
//   a trailing dot is dropped and "take.*" fits "take";
// - a '?' matches nothing where the name has reached a dot or its end (never the dot itself), so
//   "take?.wav" fits "take.wav"; elsewhere it is exactly one character.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

} // namespace platform
