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
        {"*.wav;;", {"wav", ""}},                                   // keeps one empty entry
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
        {"take.wav", "*.wav", true},     {"TAKE.WAV", "*.wav", true},       {"take.wav", "*.WaV", true},
        {"take.wave", "*.wav", false},   {"take.wav.bak", "*.wav", false},  {"README", "*.*", true},
        {".hidden", "*.*", true},        {"a.b.c", "*.*", true},            {"take1.wav", "take?.wav", true},
        {"take12.wav", "take?.wav", false}, {"tañe.wav", "ta?e.wav", true},  // ? is one character, not one byte
        {"CAÑÓN.wav", "cañón.*", true},  {"x", "*", true},                  {"", "*", true},
        {"abc", "a*c", true},            {"abc", "a*b", false},             {"aXbXc", "a*b*c", true},
        {"wav", "wav", true},            {"a.wav", "wav", false},
        {std::string("bad\xff.wav"), "*.wav", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.fits) << c.name << " ~ " << c.pattern;
}

TEST(PathNames, ExtensionFollowsTheLastQualifyingDot) {
    const struct {
        std::string path, extension;
    } cases[] = {
        {"/audio/take01.WAV", "WAV"},   {"/audio/archive.tar.gz", "gz"}, {"/Takes.old/readme", ""},
        {"/audio/a.b c", ""},           {"/audio/.wav", "wav"},          {"/audio/take.", ""},
        {"take01.wav", "wav"},          {"", ""},                        {"/audio/a b.c", "c"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtensionOf(testing_support::NativePath(c.path)), c.extension) << c.path;
}

TEST(PathNames, FileTitleIsTheLastComponentWithinTheBuffer) {
    using testing_support::NativePath;
    EXPECT_EQ(FileTitle(NativePath("/audio/take01.wav")), "take01.wav");
    EXPECT_EQ(FileTitle("take01.wav"), "take01.wav");
    EXPECT_EQ(FileTitle(NativePath("/audio/")), "");
    EXPECT_EQ(FileTitle(NativePath("/audio/") + std::string(254, 'n')), std::string(254, 'n'));
    EXPECT_EQ(FileTitle(NativePath("/audio/") + std::string(255, 'n')), ""); // does not fit the 255-byte buffer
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

} // namespace
