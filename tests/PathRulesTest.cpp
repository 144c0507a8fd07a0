// The string rules that decide which names a search finds.

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/Wildcard.h"
#include "search/PathNames.h"
#include "search/PatternList.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::string>;

TEST(PatternList, PreparesListsAsTheWalkUsesThem) {
    const struct {
        std::string list;
        Entries expected;
    } cases[] = {
        {"*.wav;*.h2;*.hdp;*.cue", {"wav", "h2", "hdp", "cue"}},
        {"*.wav", {"*.wav"}},
        {"*.wav;", {"*.wav"}},
        {"", {"*.*"}},
        {";", {"*.*"}},
        {"*.wav;;", {"wav", ""}},                                      // keeps one empty entry
        {"*.wav; *.h2; *.hdp; *.cue", {"wav", " h2", " hdp", " cue"}}, // blanks stay in the entry
        {"*.WAV;*.wav", {"WAV", "wav"}},
        {"*.*.wav;x", {"wav", "x"}},
        {"*.wav;*.h2;*.hdp;*.cue;*.flac;*.hf2;*.hfp", {"wav", "h2", "hdp", "cue", "flac", "hf2", "hfp"}},
    };
    for (const auto& c : cases) EXPECT_EQ(PreparePatternList(c.list), c.expected) << '"' << c.list << '"';
}

TEST(Wildcard, FollowsTheListingRules) {
    const struct {
        std::string name, pattern;
        bool fits;
    } cases[] = {
        {"take.wav", "*.wav", true},
        {"TAKE.WAV", "*.wav", true},
        {"take.wav", "*.WaV", true},
        {"take.wave", "*.wav", false},
        {"take.wav.bak", "*.wav", false},
        {"README", "*.*", true},
        {".hidden", "*.*", true},
        {"a.b.c", "*.*", true},
        {"take1.wav", "take?.wav", true},
        {"take12.wav", "take?.wav", false},
        {"tañe.wav", "ta?e.wav", true}, // ? is one character, not one byte
        {"CAÑÓN.wav", "cañón.*", true},
        {"x", "*", true},
        {"", "*", true},
        {"abc", "a*c", true},
        {"abc", "a*b", false},
        {"aXbXc", "a*b*c", true},
        {"wav", "wav", true},
        {"a.wav", "wav", false},
        {std::string("bad\xff.wav"), "*.wav", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.fits) << c.name << " ~ " << c.pattern;
}

TEST(Wildcard, KeepsTheDosRulesOfTheListing) {
    const std::string longName(200, 'a');
    const struct {
        std::string name, pattern;
        bool fits;
    } cases[] = {
        // "*." means the names without a dot: a '*' before a '.' runs no further than the name's
        // last dot, and a '.' at the end is a dot or the end of the name.
        {"readme", "*.", true},
        {"abc.wav", "*.", false},
        {"readme", "read*.", true},
        {"README", "*.", true},
        {"a.b", "a*.", false},
        {"take.", "*.", true},
        {"a.tar.gz", "*.gz", true},
        {"a.tar.gz", "*.tar", false},
        {"a.b.c", "a*c", true},
        // A trailing dot is dropped.
        {"x.wav", "*.wav.", true},
        {"X.WAV", "*.wav.", true},
        {"x.wav", "x.wav.", true},
        {"take", "take.", true},
        {"takes", "take.", false},
        {"x.wav.bak", "*.wav.", false},
        // A '.' before '*' or '?' may be the end of the name.
        {"take", "take.*", true},
        {"take", "take.?", true},
        {"take.w", "take.?", true},
        {"take.wa", "take.?", false},
        {"takewav", "take.wav", false},
        // A '?' just before a dot, or at the end of the name, may match nothing, never the dot.
        {"take.wav", "take?.wav", true},
        {"take.wav", "take??.wav", true},
        {"ñ.wav", "?.wav", true},
        {"a", "a??", true},
        {"ab", "a??", true},
        {"abc", "a??", true},
        {"abcd", "a??", false},
        {"take.wav", "take?wav", false},
        {"a.b", "a?b", false},
        // Elsewhere a '?' is exactly one character.
        {"tke.wav", "t?ke.wav", false},
        {"tuke.wav", "t?ke.wav", true},
        {"€x", "*??x", false},
        {"abx", "*??x", true},
        // "*.*" alone fits every name; with more after it, the rules above apply.
        {"take.", "*.*", true},
        {"readme", "*.*.*", true},
        {"a.b", "*.*.*", true},
        {"a.b.c.d", "*.*.*", true},
        // Many stars cost no more than one pass over the name for each step of the pattern.
        {longName, "*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
        {longName + "." + longName, "*?*?*?*?*?*?*.*?*?*?*?*.x", false},
        {longName + "." + longName, "*?*?*?*?*?*?*.*?*?*?*?*", true},
        // Long patterns keep the same rules.
        {"abc", std::string(70, '?'), true},
        {std::string(70, 'a'), std::string(70, '?'), true},
        {std::string(71, 'a'), std::string(70, '?'), false},
        {longName, "*" + std::string(64, 'a') + "*.", true},
        {longName + ".wav", std::string(80, '*') + ".WAV", true},
        {longName + ".wav", std::string(80, '*') + ".wa", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.fits) << c.name << " ~ " << c.pattern;
}

// The listing's rules read one by one and every way of matching tried: slow, but plainly right,
// for short texts without case or multi-byte characters.
bool FitsByTheRules(const std::string& name, const std::string& pattern, std::size_t p, std::size_t n) {
    if (pattern == "*.*") return true;
    if (p == pattern.size()) return n == name.size();
    const bool last = p + 1 == pattern.size();
    const char next = last ? '\0' : pattern[p + 1];
    const bool atEnd = n == name.size();
    const bool atDot = !atEnd && name[n] == '.';
    switch (pattern[p]) {
    case '*':
        for (std::size_t end = n; end <= name.size(); ++end) {
            const bool passesLastDot = end > n && name.find('.', end) == std::string::npos &&
                                       name.substr(n, end - n).find('.') != std::string::npos;
            if (!last && next == '.' && passesLastDot) break;
            if (FitsByTheRules(name, pattern, p + 1, end)) return true;
        }
        return false;
    case '?':
        return (!atEnd && !atDot && FitsByTheRules(name, pattern, p + 1, n + 1)) ||
               ((atEnd || atDot) && FitsByTheRules(name, pattern, p + 1, n));
    case '.':
        if (last || next == '*' || next == '?')
            return (atDot && FitsByTheRules(name, pattern, p + 1, n + 1)) ||
                   (atEnd && FitsByTheRules(name, pattern, p + 1, n));
        [[fallthrough]];
    default: return !atEnd && name[n] == pattern[p] && FitsByTheRules(name, pattern, p + 1, n + 1);
    }
}

// Every text of up to `length` characters made of `symbols`.
std::vector<std::string> AllTexts(const std::string& symbols, std::size_t length) {
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0, size = 1; size <= length; ++size) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const char symbol : symbols) texts.push_back(texts[i] + symbol);
        from = to;
    }
    return texts;
}

TEST(Wildcard, AgreesWithTheRulesOnEveryShortNameAndPattern) {
    const std::vector<std::string> names = AllTexts("ab.", 5);
    const std::vector<std::string> patterns = AllTexts("a.*?", 5);
    int disagreements = 0;
    for (const std::string& pattern : patterns)
        for (const std::string& name : names)
            if (platform::MatchesWildcard(name, pattern) != FitsByTheRules(name, pattern, 0, 0) &&
                ++disagreements <= 10)
                ADD_FAILURE() << '"' << name << "\" ~ \"" << pattern << '"';
    EXPECT_EQ(disagreements, 0);
}

TEST(PathNames, ExtensionFollowsTheLastQualifyingDot) {
    const struct {
        std::string path, extension;
    } cases[] = {
        {"/audio/take01.WAV", "WAV"}, {"/audio/archive.tar.gz", "gz"},
        {"/Takes.old/readme", ""},    {"/audio/a.b c", ""},
        {"/audio/.wav", "wav"},       {"/audio/take.", ""},
        {"take01.wav", "wav"},        {"", ""},
        {"/audio/a b.c", "c"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtensionOf(testing_support::NativePath(c.path)), c.extension) << c.path;
}

TEST(PathNames, FileTitleIsTheWholeLastComponent) {
    using testing_support::NativePath;
    EXPECT_EQ(FileTitle(NativePath("/audio/take01.wav")), "take01.wav");
    EXPECT_EQ(FileTitle("take01.wav"), "take01.wav");
    EXPECT_EQ(FileTitle(NativePath("/audio/")), "");
    // The longest names that file systems hold: 255 bytes, and 255 two-byte characters.
    EXPECT_EQ(FileTitle(NativePath("/audio/") + std::string(255, 'n')), std::string(255, 'n'));
    std::string accented;
    for (int i = 0; i < 255; ++i) accented += "\xc3\xb1";
    EXPECT_EQ(FileTitle(NativePath("/audio/") + accented), accented);
}

TEST(PathNames, StripNullsCutsInPlace) {
    std::string plain = "take.wav";
    EXPECT_EQ(StripNulls(plain), "take.wav");
    std::string leading("\0rest", 5);
    EXPECT_EQ(StripNulls(leading), "");
    std::string buffer("/audio\0\0\0", 9);
    StripNulls(buffer);
    EXPECT_EQ(buffer, "/audio");
}

TEST(PathNames, IsDirectoryOnlyForExistingFolders) {
    testing_support::TempFolder temp;
    EXPECT_TRUE(platform::IsDirectory(temp.Folder("sub")));
    EXPECT_TRUE(platform::IsDirectory(temp.Path() + "/sub/"));
    EXPECT_FALSE(platform::IsDirectory(temp.File("a.wav")));
    EXPECT_FALSE(platform::IsDirectory(temp / "missing"));
    EXPECT_FALSE(platform::IsDirectory(""));
}

TEST(TextCase, LowersLatinLettersAndKeepsOtherBytes) {
    EXPECT_EQ(platform::LowerCase("TAKE Ñ ÁÉÍÓÚ ×"), "take ñ áéíóú ×");
    EXPECT_EQ(platform::LowerCase(std::string("A\xff\xc3")), std::string("a\xff\xc3"));
}

TEST(TextCase, LowersEveryScriptByUnicodesSimpleMapping) {
    const struct {
        std::string text, lower;
    } cases[] = {
        {"ČAS Ŕ Ő", "čas ŕ ő"},                   // Central European letters
        {"ΩΜΈΓΑ", "ωμέγα"},                       // Greek
        {"ЖУК Ё", "жук ё"},                       // Cyrillic
        {"\xc4\xb0", "i"},                        // İ lowers to a shorter sequence
        {"\xe2\x84\xaa", "k"},                    // the Kelvin sign
        {"\xc8\xba", "\xe2\xb1\xa5"},             // Ⱥ lowers to a longer sequence
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"}, // beyond the first plane
        {"ß ẞ", "ß ß"},
        {"日本 ½ €", "日本 ½ €"},         // no case: unchanged
        {"\xe0\x80\x81", "\xe0\x80\x81"}, // an overlong sequence keeps its bytes
        {"\xed\xa0\x80"
         "A",
         "\xed\xa0\x80"
         "a"},            // so does a lone surrogate
        {"\xc3", "\xc3"}, // a cut sequence too
    };
    for (const auto& c : cases) EXPECT_EQ(platform::LowerCase(c.text), c.lower) << c.text;
}

} // namespace
