// The cleanup and its in-use test, on real files held open by real processes.

#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/FileUse.h"
#include "support/CleanupRun.h"
#include "support/FileHolder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing::ElementsAre;
using testing_support::CleanUp;
using testing_support::FileHolder;
using testing_support::TempFolder;

// Wraps platform::PathExists so the checks below can compare a file's presence with a bool.
bool Exists(const std::string& path) { return platform::PathExists(path); }

TEST(InUseTest, LeavesTheFileAsItWas) {
    TempFolder project;
    const std::string path = project.File("take.wav", "audio");
    // The modification time is taken before the in-use probe so the last check can show the probe
    // wrote nothing; the size 5 is the byte count of "audio".
    const auto before = std::filesystem::last_write_time(path);
    EXPECT_FALSE(platform::IsFileInUse(path));
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

// Seven files of mixed extensions, with indices 1, 3 and 6 each held a different way (reading,
// writing, mapped), so every way of holding must count as in use.
TEST(Cleanup, DeletesUnusedFilesAndListsTheHeldOnesInOrder) {
    TempFolder project;
    std::vector<std::string> found;
    for (const char* name : {"a.wav", "b.wav", "c.hdp", "d.wav", "e.cue", "f.wav", "g.h2"})
        found.push_back(project.File(name));
    FileHolder reading({found[1]}, FileHolder::Way::Reading);
    FileHolder writing({found[3]}, FileHolder::Way::Writing);
    FileHolder mapped({found[6]}, FileHolder::Way::Mapped);

    // The held files come back in the order of the input list.
    EXPECT_THAT(CleanUp(project, found), ElementsAre(found[1], found[3], found[6]));
    // A file survives exactly when it was held: index i exists only for i equal to 1, 3 or 6.
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(Exists(found[i]), i == 1 || i == 3 || i == 6) << found[i];
}

// Each companion is the path with its last three characters cut and h2, hdp or cue appended. For
// example, "/p/take1.flac" loses "lac" to give "/p/take1.f" and so "/p/take1.fh2". A path of two
// characters leaves the bare suffixes.
TEST(Cleanup, CompanionPathsCutExactlyThreeCharacters) {
    const struct {
        std::string path;
        std::vector<std::string> companions;
    } cases[] = {
        {"/p/take1.wav", {"/p/take1.h2", "/p/take1.hdp", "/p/take1.cue"}},
        {"/p/take1.flac", {"/p/take1.fh2", "/p/take1.fhdp", "/p/take1.fcue"}},
        {"/p/take1.hdp", {"/p/take1.h2", "/p/take1.hdp", "/p/take1.cue"}},
        {"/p/take1.h2", {"/p/take1h2", "/p/take1hdp", "/p/take1cue"}},
        {"ab", {"h2", "hdp", "cue"}},
    };
    // The path is streamed on failure to show which case broke.
    for (const auto& c : cases) EXPECT_EQ(CompanionPaths(c.path), c.companions) << c.path;
}

TEST(Cleanup, CompanionsOfAHeldFileGoWhenChosen) {
    TempFolder project;
    const std::string wav = project.File("take1.wav");
    const std::string h2 = project.File("take1.h2");
    const std::string cue = project.File("take1.cue");
    const std::string other = project.File("other.hdp");
    FileHolder holder({wav}, FileHolder::Way::Reading);

    // Not chosen: no companion is touched.
    EXPECT_THAT(CleanUp(project, {wav}), ElementsAre(wav));
    // Companions are left in place when the option is off.
    EXPECT_TRUE(Exists(h2) && Exists(cue));

    // The companions that existed are deleted and listed first, in h2, hdp, cue order, before the
    // held file itself. The missing take1.hdp is not listed.
    EXPECT_THAT(CleanUp(project, {wav}, {.deleteCompanions = true}), ElementsAre(h2, cue, wav));
    EXPECT_FALSE(Exists(h2));
    EXPECT_FALSE(Exists(cue));
    EXPECT_TRUE(Exists(wav));
    // other.hdp shares no cut path with take1.wav, so it is no companion.
    EXPECT_TRUE(Exists(other));

    // Names only: the file by its display name, companions still by full path.
    project.File("take1.hdp");
    EXPECT_THAT(CleanUp(project, {wav}, {.deleteCompanions = true, .listNamesOnly = true}),
                ElementsAre(project / "take1.hdp", "take1.wav"));
}

TEST(Cleanup, HeldHdpFileMayStandTwice) {
    TempFolder project;
    const std::string hdp = project.File("take1.hdp");
    FileHolder holder({hdp}, FileHolder::Way::Reading);
    // Its own path is among its companions; it is held open, so it stays.
    EXPECT_THAT(CleanUp(project, {hdp}, {.deleteCompanions = true}), ElementsAre(hdp, hdp));
    EXPECT_TRUE(Exists(hdp));
}

TEST(Cleanup, GonePathsAreNeitherDeletedNorListed) {
    TempFolder project;
    const std::string wav = project.File("take1.wav");
    const std::string kept = project.File("kept.wav");
    FileHolder holder({kept}, FileHolder::Way::Reading);
    // An empty input gives an empty list.
    EXPECT_TRUE(CleanUp(project, {}).empty());

    // The unheld wav is deleted without being listed; only the held file is reported.
    EXPECT_THAT(CleanUp(project, {wav, kept}), ElementsAre(kept));
    // A second cleanup of the same list: the deleted file is gone and no companion of it is tried.
    const std::string h2 = project.File("take1.h2");
    EXPECT_THAT(CleanUp(project, {wav, kept}, {.deleteCompanions = true}), ElementsAre(kept));
    EXPECT_TRUE(Exists(h2));
}

} // namespace
