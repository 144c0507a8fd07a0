#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text in small letters, as names are compared without regard to case: every letter that
// Unicode's simple case mapping lowers ("ČAS" gives "čas", "ΩΜΈΓΑ" gives "ωμέγα"); bytes that are
// not valid UTF-8 stay as they are. Each system lowers by its own case mapping, the one that its
// folder listing compares names by.
std::string LowerCase(std::string_view text);

// The text with every character that is valid UTF-8 passed through `lowered`, the system's own
// mapping of one character to its small letter; A-Z are lowered at once. A character that has no
// small letter, and every byte that is not valid UTF-8 (overlong forms and surrogates included),
// keeps its very bytes. Each system's LowerCase is built on it.
std::string LowerEachCharacter(std::string_view text, char32_t (*lowered)(char32_t));

// Length in bytes of the character that starts at `at`: a whole UTF-8 sequence, or one byte
// where the text is not valid UTF-8 there.
std::size_t CharacterLength(std::string_view text, std::size_t at);

} // namespace platform
