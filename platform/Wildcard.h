#pragma once

#include <string_view>

namespace platform {

// Whether a name fits one listing pattern, by the Windows listing's rules: '*' stands for any run
// of characters, '?' for one character, letters compare without regard to case (as LowerCase
// lowers them: "čas" fits "ČAS.wav"). The listing keeps the rules of DOS as well:
// - "*.*" alone fits every name, names without a dot included;
// - a '*' just before a '.' runs no further than the name's last dot, so "*." fits the names
//   without a dot ("readme", not "abc.wav") and "*.gz" fits "a.tar.gz";
// - a '.' before '*', before '?' or at the end of the pattern is a dot or the end of the name, so
//   a trailing dot is dropped ("*.wav." fits "x.wav"), "take.*" fits "take" and "*.*.*" fits
//   "readme";
// - a '?' matches nothing where the name has reached a dot or its end, so "take?.wav" fits
//   "take.wav" and "a??" fits "a"; it never matches the dot itself ("take?wav" does not fit
//   "take.wav"); elsewhere it is exactly one character ("t?ke.wav" does not fit "tke.wav").
// Every partial match is carried along at once, so the time is at most the name's length times
// the pattern's, whatever the pattern.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

} // namespace platform
