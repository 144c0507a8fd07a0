#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text in small letters, as names are compared without regard to case: the letters A-Z and
// those of the Latin-1 range (À-Þ, the accented capitals of Spanish among them) are lowered;
// every other byte, including those of text that is not valid UTF-8, stays as it is.
std::string LowerCase(std::string_view text);

// Length in bytes of the character that starts at `at`: a whole UTF-8 sequence, or one byte
// where the text is not valid UTF-8 there.
std::size_t CharacterLength(std::string_view text, std::size_t at);

} // namespace platform
