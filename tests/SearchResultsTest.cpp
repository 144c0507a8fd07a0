// What a search reports, in what order, and what it counts.

#include "platform/FileUse.h"
#include "platform/FolderListing.h"
#include "support/CleanupRun.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_support::SearchBench;
using testing_support::TempFolder;

using testing_support::kProjectPatterns;
using testing_support::Sorted;

// A folder's files are reported before its subfolders are walked, and a trailing separator must
// not change the reported paths. DirCount is 2, for Sub and Sub/Deeper; the chosen folder itself
// is not counted. notes.txt does not fit the project patterns.
TEST(SearchResults, FolderFilesComeBeforeSubfolderFilesWithOrWithoutTrailingSeparator) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    project.File("Sub/Deeper/c.wav");
    project.File("Sub/notes.txt");

    for (const std::string& folder : {project.Path(), project.Path() + platform::kPathSeparator}) {
        SearchBench bench;
        bench.engine->Find(folder, kProjectPatterns, "", 1);
        EXPECT_THAT(bench.Found(), ElementsAre(project / "a.wav", project / "Sub/b.wav", project / "Sub/Deeper/c.wav"));
        EXPECT_THAT(bench.recorder.events, ElementsAre("InitSearch", project / "a.wav", project / "Sub/b.wav",
                                                       project / "Sub/Deeper/c.wav", "EndSearch"));
        EXPECT_EQ(bench.engine->FilesCount(), 3);
        EXPECT_EQ(bench.engine->DirCount(), 2);
        EXPECT_TRUE(bench.ui.messages.empty());
    }
}

TEST(SearchResults, NamesOfTheLongestLengthAreFoundAndCleanedUp) {
    TempFolder project;
    const std::string longest = std::string(251, 'n') + ".wav"; // 255, the most a file system holds
    project.File(longest);
    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    ASSERT_THAT(bench.Found(), ElementsAre(project / longest));
    // CleanUp returns what it could not remove, so an empty result and a missing file show the
    // full-length name was removed.
    EXPECT_THAT(testing_support::CleanUp(project, bench.Found()), testing::IsEmpty());
    EXPECT_FALSE(platform::PathExists(project / longest));
}

// ".wav" never appears in any expected list. Its base name is empty, and an empty base is not
// found by containment even when the name filter is empty.
TEST(SearchResults, PatternListsDecideWhichNamesAreFound) {
    TempFolder project;
    for (const char* name : {"a.wav", "B.WAV", "c.Hdp", "d.cue", "e.h2", "noext", "f.txt", ".wav", "g.wav.bak"})
        project.File(name);
    project.File("takes.wav/inner.wav"); // a folder whose name fits is searched, never reported

    const struct {
        std::string patterns;
        std::vector<std::string> names;
    } cases[] = {
        {kProjectPatterns, {"B.WAV", "a.wav", "c.Hdp", "d.cue", "e.h2", "takes.wav/inner.wav"}},
        {"", {"B.WAV", "a.wav", "c.Hdp", "d.cue", "e.h2", "f.txt", "g.wav.bak", "noext", "takes.wav/inner.wav"}},
        {"*.wav", {"B.WAV", "a.wav", "takes.wav/inner.wav"}},
        {"*.WAV;*.wav", {"B.WAV", "a.wav", "takes.wav/inner.wav"}},               // each file once
        {"*.wav;;", {"B.WAV", "a.wav", "noext", "takes.wav/inner.wav"}},          // no extension too
        {"*.wav; *.h2; *.hdp; *.cue", {"B.WAV", "a.wav", "takes.wav/inner.wav"}}, // blanks spoil the rest
        {"*.wav.", {"B.WAV", "a.wav", "takes.wav/inner.wav"}},                    // trailing dot dropped
        {"*.wa?;*.h2", {"e.h2"}},                                                 // extensions as written
    };
    // Each case gets a fresh bench. FilesCount must equal the distinct files found, so a name that
    // fits two patterns is counted once.
    for (const auto& c : cases) {
        SearchBench bench;
        bench.engine->Find(project.Path(), c.patterns, "", 1);
        std::vector<std::string> expected;
        for (const std::string& name : c.names) expected.push_back(project / name);
        EXPECT_EQ(Sorted(bench.Found()), Sorted(expected)) << '"' << c.patterns << '"';
        EXPECT_EQ(bench.engine->FilesCount(), static_cast<int>(expected.size()));
    }
}

// Whether this system's listing keeps the DOS rule that "*." lists only the names without a dot
// (wine's listing, standing in for Windows in the tests, lists every name).
bool ListingKeepsTheStarDotRule() {
    // A scratch folder holding only a.b is listed under "*.". Seeing a.b means the listing ignores
    // the rule.
    TempFolder scratch;
    scratch.File("a.b");
    platform::FolderListing listing(scratch.Path(), "*.");
    for (platform::ListedEntry entry; listing.Next(entry);)
        if (entry.name == "a.b") return false;
    return true;
}

TEST(SearchResults, StarDotFindsTheNamesWithoutADot) {
    if (!ListingKeepsTheStarDotRule()) GTEST_SKIP() << "this system's listing does not keep the DOS rule of \"*.\"";
    TempFolder project;
    for (const char* name : {"a.wav", "noext", "g.wav.bak"}) project.File(name);
    project.File("Sub/inner");
    SearchBench bench;
    // Only names without a dot are found. Sub, also dotless, is a folder, so it is searched but
    // never reported.
    bench.engine->Find(project.Path(), "*.", "", 1);
    EXPECT_EQ(Sorted(bench.Found()), Sorted({project / "Sub/inner", project / "noext"}));
}

// Option 1 finds the name anywhere in the base, ignoring case. Option 0 wants the trimmed base
// equal to it, so "take" alone finds nothing. Option 2 finds "Take 1.Final.WAV" from the
// blank-padded "Take 1.final", so the base keeps its inner dot and case is ignored.
TEST(SearchResults, NameFilterWithBothFindOptions) {
    TempFolder project;
    for (const char* name : {"Take 1.Final.WAV", "take 1.wav", "Toma Ñ.wav", " take 1 .wav", "other.wav"})
        project.File(name);

    const struct {
        std::string name;
        int option;
        std::vector<std::string> found;
    } cases[] = {
        {"", 1, {" take 1 .wav", "Take 1.Final.WAV", "Toma Ñ.wav", "other.wav", "take 1.wav"}},
        {"TAKE 1", 1, {" take 1 .wav", "Take 1.Final.WAV", "take 1.wav"}},
        {"toma ñ", 1, {"Toma Ñ.wav"}},
        {"take 1", 0, {" take 1 .wav", "take 1.wav"}}, // equal after trimming blanks
        {"  Take 1.final ", 2, {"Take 1.Final.WAV"}},  // the base keeps all but the last dot
        {"take", 0, {}},
    };
    // The empty name with option 1 finds all five files, since every non-empty base contains it.
    for (const auto& c : cases) {
        SearchBench bench;
        bench.engine->Find(project.Path(), "*.wav", c.name, c.option);
        std::vector<std::string> expected;
        for (const std::string& name : c.found) expected.push_back(project / name);
        EXPECT_EQ(Sorted(bench.Found()), Sorted(expected)) << '"' << c.name << "\" option " << c.option;
    }
}

// Case is folded beyond ASCII in the listing's single pattern, in the name filter under both
// options, and in the extensions of a pattern list. Each case finds one file, so no sorting is
// needed.
TEST(SearchResults, LettersOfEveryScriptAreFoundWithoutRegardToCase) {
    TempFolder project;
    for (const char* name : {"ČAS 1.wav", "Ωμέγα.WAV", "Жук.wav", "ĐURO.ŁAC", "other.wav"}) project.File(name);

    const struct {
        std::string patterns, name;
        int option;
        std::vector<std::string> found;
    } cases[] = {
        {"čas*.wav", "", 1, {"ČAS 1.wav"}},   // the listing's one pattern
        {"*.wav", "ΩΜΈΓΑ", 0, {"Ωμέγα.WAV"}}, // the name, equal
        {"*.wav", "жУ", 1, {"Жук.wav"}},      // the name, contained
        {"*.łac;*.h2", "", 1, {"ĐURO.ŁAC"}},  // the extensions of a list
    };
    for (const auto& c : cases) {
        SearchBench bench;
        bench.engine->Find(project.Path(), c.patterns, c.name, c.option);
        std::vector<std::string> expected;
        for (const std::string& name : c.found) expected.push_back(project / name);
        EXPECT_EQ(bench.Found(), expected) << c.patterns << " \"" << c.name << '"';
    }
}

// With option 1 the empty name is contained in every base. Even so, ".wav", whose base is empty,
// is not found.
TEST(SearchResults, EmptyBaseNameIsNeverFoundByContainment) {
    TempFolder project;
    project.File(".wav");
    SearchBench bench;
    bench.engine->Find(project.Path(), "*.wav", "", 1);
    EXPECT_TRUE(bench.Found().empty());
}

// No subfolder is entered, so DirCount stays 0 and Sub/b.wav is not found.
TEST(SearchResults, SubfoldersOffStaysInTheFolder) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    SearchBench bench;
    bench.engine->SetSearchSubDirs(false);
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_THAT(bench.Found(), ElementsAre(project / "a.wav"));
    EXPECT_EQ(bench.engine->DirCount(), 0);
}

// The sparse 5,000,000,000-byte file is larger than 32 bits can hold. TotalSize must add its full
// size to the 700-byte file, giving 5,000,000,700.
TEST(SearchResults, LargeFilesAddTheirFullSize) {
    TempFolder project;
    project.SparseFile("big.wav", 5'000'000'000ULL);
    project.File("small.wav", std::string(700, 'x'));
    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_EQ(bench.engine->TotalSize(), 5'000'000'700.0);
}

// A folder that does not exist still brackets the search with both events, counts nothing and
// shows no message.
TEST(SearchResults, MissingFolderRaisesBothEventsQuietly) {
    TempFolder project;
    SearchBench bench;
    bench.engine->Find(project / "missing", kProjectPatterns, "", 1);
    EXPECT_THAT(bench.recorder.events, ElementsAre("InitSearch", "EndSearch"));
    EXPECT_EQ(bench.engine->FilesCount(), 0);
    EXPECT_TRUE(bench.ui.messages.empty());
}

// ColExtensions is null until a search prepares patterns. A single pattern is kept whole as
// "*.wav", while a list becomes its bare extensions. An empty item, as in "*.wav;;", is left out,
// though it still lets names without an extension through.
TEST(SearchResults, ColExtensionsFollowsTheLastPreparedList) {
    TempFolder project;
    SearchBench bench;
    EXPECT_EQ(bench.engine->ColExtensions(), nullptr);

    bench.engine->Find(project.Path(), "*.wav", "", 1);
    auto one = bench.engine->ColExtensions();
    ASSERT_NE(one, nullptr);
    EXPECT_THAT(std::vector<std::string>(one->begin(), one->end()), ElementsAre("*.wav"));

    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    auto several = bench.engine->ColExtensions();
    EXPECT_THAT(std::vector<std::string>(several->begin(), several->end()), ElementsAre("wav", "h2", "hdp", "cue"));
    EXPECT_NE(several, bench.engine->ColExtensions()); // a new list at each read

    bench.engine->Find(project.Path(), "*.wav;;", "", 1);
    auto withEmpty = bench.engine->ColExtensions();
    EXPECT_THAT(std::vector<std::string>(withEmpty->begin(), withEmpty->end()), ElementsAre("wav"));
}

} // namespace
