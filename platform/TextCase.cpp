#include "platform/TextCase.h"

namespace platform {
namespace {

std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

} // namespace

std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        if (c >= 'A' && c <= 'Z') {
            lower[i] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && CharacterLength(lower, i) == 2) {
            // U+00C0..U+00DE lie 0x20 below their small letters; U+00D7 (×) has none.
            const auto second = static_cast<unsigned char>(lower[i + 1]);
            if (second >= 0x80 && second <= 0x9E && second != 0x97)
                lower[i + 1] = static_cast<char>(second + 0x20);
            ++i;
        }
    }
    return lower;
}

} // namespace platform
