// Small letters by Unicode's simple case mapping, as the C library knows it.

#include "platform/TextCase.h"

#include <locale.h>
#include <wctype.h>

namespace platform {
namespace {

// The C.UTF-8 locale maps every letter of Unicode, whatever locale the program itself runs in, so
// that a name is lowered the same way on every machine. C libraries without it (before glibc 2.35)
// leave only A-Z to be lowered.
locale_t UnicodeLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char32_t Decode(std::string_view sequence) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t character = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        character = (character << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return character;
}

void Encode(char32_t character, std::string& out) {
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | (character >> 6));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        out += static_cast<char>(0xE0 | (character >> 12));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (character >> 18));
        out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

} // namespace

std::string LowerCase(std::string_view text) {
    const locale_t unicode = UnicodeLocale();
    std::string lower;
    lower.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            lower += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead);
            ++at;
            continue;
        }
        const std::size_t length = CharacterLength(text, at);
        const std::string_view sequence = text.substr(at, length);
        at += length;
        if (length == 1 || unicode == static_cast<locale_t>(0)) {
            lower += sequence;
            continue;
        }
        const char32_t character = Decode(sequence);
        const auto mapped = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(character), unicode));
        // A sequence that has no small letter keeps its very bytes, even an overlong one.
        if (mapped == character) lower += sequence;
        else Encode(mapped, lower);
    }
    return lower;
}

} // namespace platform
