/*
 * Lowers UTF-8 text one character at a time. ASCII bytes are lowered directly. Every longer
 * sequence is first checked by CharacterLength, then decoded, then rejected if it is overlong or a
 * surrogate, and only then passed to the system's mapping. A character that the mapping leaves
 * unchanged, and any byte that is not valid UTF-8, is copied with its original bytes, so only
 * changed characters are re-encoded.
 */
#include "platform/TextCase.h"

namespace platform {
namespace {

// Continuation bytes 0x80-0xBF, the overlong leads 0xC0 and 0xC1, and 0xF5-0xFF start no sequence,
// so each counts as one byte.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// Called only with a checked length of 2 to 4; the table keeps the lead byte's payload bits. For
// "č", C4 8D: 0xC4 & 0x1F = 4, then (4 << 6) | 0x0D = 0x10D.
char32_t Decode(std::string_view sequence) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t character = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i)
        character = (character << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return character;
}

// Whether the sequence is the one UTF-8 form of a character: overlong forms and surrogates are
// bytes of a name that is not valid UTF-8.
bool IsCharacter(char32_t character, std::size_t length) {
    if (character >= 0xD800 && character <= 0xDFFF) return false;
    // A two-byte form needs no check here, since leads from 0xC2 up always give 0x80 or more.
    if (length == 3) return character >= 0x800;
    if (length == 4) return character >= 0x10000 && character <= 0x10FFFF;
    return true;
}

// Writes the shortest form of the character: 0x10D gives 0xC4 0x8D.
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

std::string LowerEachCharacter(std::string_view text, char32_t (*lowered)(char32_t)) {
    std::string lower;
    // Only a hint, since a lowered character may take more or fewer bytes than its capital.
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
        // A lone non-ASCII byte is not valid UTF-8; giving it 0 makes mapped equal character
        // below, so its byte is copied unchanged.
        const char32_t character = length == 1 ? 0 : Decode(sequence);
        const char32_t mapped = length == 1 || !IsCharacter(character, length) ? character : lowered(character);
        if (mapped == character)
            lower += sequence;
        else
            Encode(mapped, lower);
    }
    return lower;
}

std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    // A sequence cut off by the end of the text, or followed by a byte outside 0x80-0xBF, is taken
    // one byte at a time.
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

} // namespace platform
