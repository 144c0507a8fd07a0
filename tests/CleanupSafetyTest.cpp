// The cleanup attacked: read-only companions, paths that climb out, a program saving over a file
// while it is being deleted, and files changed after their backup.

#include "platform/CleanupFolder.h"
#include "support/CleanupRun.h"
#include "support/FileHolder.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing::ElementsAre;
using testing_support::CleanUp;
using testing_support::FileHolder;
using testing_support::TempFolder;

bool Exists(const std::string& path) { return platform::PathExists(path); }

// Takes every write permission away: a read-only file, on every system.
void MakeReadOnly(const std::string& path) {
    using std::filesystem::perms;
    std::filesystem::permissions(path, perms::owner_read | perms::group_read | perms::others_read);
}

TEST(CleanupSafety, ReadOnlyOrHeldCompanionsStayAndAreListed) {
    TempFolder project;
    const std::string wav = project.File("take1.wav");
    const std::string h2 = project.File("take1.h2");
    const std::string hdp = project.File("take1.hdp");
    const std::string cue = project.File("take1.cue");
    MakeReadOnly(h2);
    FileHolder holder({wav}, FileHolder::Way::Reading);
    FileHolder companionHolder({hdp}, FileHolder::Way::Mapped);

    EXPECT_THAT(CleanUp(project.Path(), {wav}, {.deleteCompanions = true}), ElementsAre(h2, hdp, cue, wav));
    EXPECT_TRUE(Exists(h2));  // read-only: in use by the program's own test
    EXPECT_TRUE(Exists(hdp)); // held by another program
    EXPECT_FALSE(Exists(cue));
    EXPECT_TRUE(Exists(wav));
}

TEST(CleanupSafety, ReadOnlyHdpInUseIsNotDeletedAsItsOwnCompanion) {
    TempFolder project;
    const std::string hdp = project.File("take1.hdp");
    MakeReadOnly(hdp);
    // Listed twice, as companion and as file in use, and still there.
    EXPECT_THAT(CleanUp(project.Path(), {hdp}, {.deleteCompanions = true}), ElementsAre(hdp, hdp));
    EXPECT_TRUE(Exists(hdp));
}

TEST(CleanupSafety, PathsOutsideTheSearchedFolderAreKept) {
    TempFolder project, elsewhere;
    const std::string outside = elsewhere.File("take.wav");
    const std::string climbing = project.Path() + "/../" + std::filesystem::path(elsewhere.Path()).filename().string() + "/take.wav";
    EXPECT_THAT(CleanUp(project.Path(), {outside, climbing}), ElementsAre(outside, climbing));
    EXPECT_TRUE(Exists(outside));
}

TEST(CleanupSafety, TheFileRemovedIsTheFileTestedWhileAProgramSavesOverIt) {
    TempFolder project;
    const std::string take = project / "take.wav";
    testing_support::RenamingSaver saver(take);

    platform::CleanupFolder folder(project.Path());
    int losses = 0;
    for (int trial = 0; trial < 3'000; ++trial)
        if (folder.Delete(take) == platform::Removal::Deleted) ++losses;
    EXPECT_EQ(losses, 0);
    EXPECT_TRUE(Exists(take));
}

TEST(CleanupSafety, AfterABackupOnlyFilesThatStillMatchTheirCopyGo) {
    TempFolder project, backup;
    const std::string same = project.File("same.wav", "take");
    const std::string grown = project.File("grown.wav", "take");
    const std::string touched = project.File("touched.wav", "take");
    const std::string uncopied = project.File("uncopied.wav", "take");
    // Both at one moment that every file system can keep to the second.
    const auto copied = std::chrono::sys_days(std::chrono::year(2024) / 5 / 6) + std::chrono::hours(7);
    for (const char* name : {"same.wav", "grown.wav", "touched.wav"}) {
        std::filesystem::copy_file(project / name, backup / name);
        testing_support::SetFileTimes(project / name, copied);
        testing_support::SetFileTimes(backup / name, copied);
    }
    // Written after the copy was made: one longer, one the same length but newer.
    {
        std::FILE* file = std::fopen(grown.c_str(), "a");
        std::fputs(" and more", file);
        std::fclose(file);
        testing_support::SetFileTimes(touched, copied + std::chrono::hours(1));
    }
    EXPECT_THAT(CleanUp(project.Path(), {same, grown, touched, uncopied}, {}, backup.Path()),
                ElementsAre(grown, touched, uncopied));
    EXPECT_FALSE(Exists(same));
    EXPECT_TRUE(Exists(grown) && Exists(touched) && Exists(uncopied));
}

} // namespace
