#pragma once

#include <string_view>

namespace platform {

// Whether a name fits one listing pattern: '*' stands for any run of characters, '?' for one
// character, letters compare without regard to case, and a pattern ending in ".*" also fits a
// name that has no dot there, so that "*.*" fits every name.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

} // namespace platform
