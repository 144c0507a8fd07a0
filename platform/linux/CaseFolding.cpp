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

char32_t Lowered(char32_t character) {
    const locale_t unicode = UnicodeLocale();
    if (unicode == static_cast<locale_t>(0)) return character;
    return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(character), unicode));
}

} // namespace

std::string LowerCase(std::string_view text) { return LowerEachCharacter(text, Lowered); }

} // namespace platform
