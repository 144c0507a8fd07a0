#include "platform/Wildcard.h"

#include "platform/TextCase.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {
namespace {

// What one step of a pattern matches. The listing rewrites the pattern before matching, so that
// the rules its users know from DOS hold; the kinds other than Character and AnyRun are those.
enum class StepKind : unsigned char {
    Character,        // this one character
    AnyRun,           // '*': any run of characters
    RunBeforeLastDot, // '*' before '.': any run that leaves the name's last dot unread
    OneOrNone,        // '?': one character other than a dot, or nothing at a dot or the end
    DotOrEnd,         // '.' before '*', '?' or the end: a dot, or nothing at the end
};

StepKind KindAt(std::string_view pattern, std::size_t p) {
    const bool last = p + 1 == pattern.size();
    switch (pattern[p]) {
    case '*': return !last && pattern[p + 1] == '.' ? StepKind::RunBeforeLastDot : StepKind::AnyRun;
    case '?': return StepKind::OneOrNone;
    case '.':
        if (last || pattern[p + 1] == '*' || pattern[p + 1] == '?') return StepKind::DotOrEnd;
        break;
    }
    return StepKind::Character;
}

// Places in the pattern, one bit for each byte offset; a step starts at a place. One machine word
// holds the places of nearly every pattern; a longer pattern takes as many words as it needs.
using Word = std::uint64_t;
constexpr std::size_t kWordBits = 64;
using FewPlaces = std::array<Word, 1>;
using ManyPlaces = std::vector<Word>;

template <class Places>
Places NoPlaces(std::size_t count) {
    if constexpr (std::is_same_v<Places, FewPlaces>)
        return FewPlaces{};
    else
        return ManyPlaces(count / kWordBits + 1, 0);
}

template <class Places>
void Add(Places& places, std::size_t place) {
    places[place / kWordBits] |= Word{1} << (place % kWordBits);
}

// Adds to `places` the place after each one in `from` that `through` also holds, and tells
// whether that added any.
template <class Places>
bool AddNext(Places& places, const Places& from, const Places& through) {
    bool added = false;
    Word carry = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Word passing = from[i] & through[i];
        const Word next = (passing << 1) | carry;
        carry = passing >> (kWordBits - 1);
        added = added || (next & ~places[i]) != 0;
        places[i] |= next;
    }
    return added;
}

// Every place that the match may have reached so far is carried along, one character of the name
// at a time, so the work stays within name length times pattern length whatever the stars:
// trying one way and backing up could take exponential time on the DOS steps. The steps of one
// kind move all their places at once, as bits.
template <class Places>
bool Matches(const std::string& name, const std::string& pattern) {
    const std::size_t end = pattern.size(); // the place after the last step: the match is complete
    const Places none = NoPlaces<Places>(end + 1);
    Places characters = none, anyRun = none, beforeLastDot = none, oneOrNone = none, dotOrEnd = none;
    for (std::size_t p = 0; p < end;) {
        const StepKind kind = KindAt(pattern, p);
        Places* kindPlaces = &dotOrEnd;
        switch (kind) {
        case StepKind::Character: kindPlaces = &characters; break;
        case StepKind::AnyRun: kindPlaces = &anyRun; break;
        case StepKind::RunBeforeLastDot: kindPlaces = &beforeLastDot; break;
        case StepKind::OneOrNone: kindPlaces = &oneOrNone; break;
        case StepKind::DotOrEnd: break;
        }
        Add(*kindPlaces, p);
        p += kind == StepKind::Character ? CharacterLength(pattern, p) : 1;
    }
    // The steps that may match nothing: a run anywhere, a '?' also at a dot, a '?' and a dot also
    // at the end of the name.
    Places runs = anyRun, nothingAtDot = anyRun, nothingAtEnd = anyRun;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i] |= beforeLastDot[i];
        nothingAtDot[i] = runs[i] | oneOrNone[i];
        nothingAtEnd[i] = nothingAtDot[i] | dotOrEnd[i];
    }

    const std::size_t lastDot = name.rfind('.');
    Places reached = none, following = none;
    Add(reached, 0);
    for (std::size_t n = 0;;) {
        const bool atEnd = n == name.size();
        const bool atDot = !atEnd && name[n] == '.';
        // A step that matches nothing here passes the match on to the next one, always forward;
        // each round carries it one step further along a row of such steps.
        while (AddNext(reached, reached, atEnd ? nothingAtEnd : atDot ? nothingAtDot : runs)) {}
        if (atEnd) return (reached[end / kWordBits] >> (end % kWordBits)) & 1;

        const std::size_t length = CharacterLength(name, n);
        const Places& staying = n == lastDot ? anyRun : runs;
        for (std::size_t i = 0; i < reached.size(); ++i) following[i] = reached[i] & staying[i];
        AddNext(following, reached, atDot ? dotOrEnd : oneOrNone);
        for (std::size_t i = 0; i < reached.size(); ++i) {
            for (Word bits = reached[i] & characters[i]; bits != 0; bits &= bits - 1) {
                const std::size_t p = i * kWordBits + static_cast<std::size_t>(std::countr_zero(bits));
                if (CharacterLength(pattern, p) == length && pattern.compare(p, length, name, n, length) == 0)
                    Add(following, p + length);
            }
        }
        bool alive = false;
        for (std::size_t i = 0; i < following.size(); ++i) alive = alive || following[i] != 0;
        if (!alive) return false;
        std::swap(reached, following);
        n += length;
    }
}

} // namespace

bool MatchesWildcard(std::string_view nameText, std::string_view patternText) {
    if (patternText == "*.*") return true;
    const std::string name = LowerCase(nameText);
    const std::string pattern = LowerCase(patternText);
    return pattern.size() < kWordBits ? Matches<FewPlaces>(name, pattern) : Matches<ManyPlaces>(name, pattern);
}

} // namespace platform
