// Small letters by the system's own case mapping, the one that its file names are compared by.

#include "platform/TextCase.h"

#include <windows.h>

namespace platform {
namespace {

char32_t Decode(std::string_view sequence) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t character = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        character = (character << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return character;
}

// Whether the sequence is the one UTF-8 form of a character: overlong forms and surrogates are
// bytes of a name that is not valid UTF-8, which keep their bytes.
bool IsCharacter(char32_t character, std::size_t length) {
    if (character >= 0xD800 && character <= 0xDFFF) return false;
    if (length == 3) return character >= 0x800;
    if (length == 4) return character >= 0x10000 && character <= 0x10FFFF;
    return true;
}

void Encode(char32_t character, std::string& out) {
    if (character < 0x800) {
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

// The small letter of one character by the system's Unicode case mapping, with the invariant
// locale so that it is the same for every user (a Turkish user's locale would lower 'I' to a
// dotless i). Without linguistic casing the system keeps an older table that leaves letters such
// as 'İ', the Kelvin sign and 'ẞ' as they are. The character itself where it has no small letter.
char32_t Lowered(char32_t character) {
    wchar_t in[2];
    int length = 1;
    if (character >= 0x10000) {
        in[0] = static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
        length = 2;
    } else {
        in[0] = static_cast<wchar_t>(character);
    }
    wchar_t out[2] = {};
    const int written = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, in, length, out, 2, nullptr, nullptr, 0);
    if (written == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
    if (written == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
        return 0x10000 + ((char32_t(out[0]) - 0xD800) << 10) + (char32_t(out[1]) - 0xDC00);
    return character;
}

} // namespace

std::string LowerCase(std::string_view text) {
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
        const char32_t character = length == 1 ? 0 : Decode(sequence);
        const char32_t mapped = length == 1 || !IsCharacter(character, length) ? character : Lowered(character);
        // A sequence that has no small letter keeps its very bytes.
        if (mapped == character) lower += sequence;
        else if (mapped < 0x80) lower += static_cast<char>(mapped);
        else Encode(mapped, lower);
    }
    return lower;
}

} // namespace platform
