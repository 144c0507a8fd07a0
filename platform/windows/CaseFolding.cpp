// Small letters by the system's own case mapping, the one that its file names are compared by.

#include "platform/TextCase.h"

#include <windows.h>

namespace platform {
namespace {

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
    const int written = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, in, length,
                                        out, 2, nullptr, nullptr, 0);
    if (written == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
    if (written == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
        return 0x10000 + ((char32_t(out[0]) - 0xD800) << 10) + (char32_t(out[1]) - 0xDC00);
    return character;
}

} // namespace

std::string LowerCase(std::string_view text) { return LowerEachCharacter(text, Lowered); }

} // namespace platform
