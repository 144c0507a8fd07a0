// The cleanup attacked: read-only companions, paths that climb out, a program saving over a file
// while it is being deleted, and files changed after their backup was made.

#include "platform/CleanupFolder.h"
#include "platform/FolderCopy.h"
#include "support/CopyFailureText.h"
#include "support/CleanupRun.h"
#include "support/FileHolder.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using testing_support::Text;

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
    const std::string climbing =
        project.Path() + "/../" + std::filesystem::path(elsewhere.Path()).filename().string() + "/take.wav";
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

// The cleanup after a backup deletes a file only as the copy recorded it: any change since, even
// with its modification time set back, or a copy that is gone, keeps it.
TEST(CleanupSafety, AfterABackupOnlyFilesThatTheCopyHoldsUnchangedGo) {
    TempFolder place;
    const std::string project = place.Folder("Proyecto");
    const std::string backup = project + "_Back";
    const std::function<void(const std::string&)> unchanged = [](const std::string&) {};
    const struct {
        const char* name;
        std::function<void(const std::string&)> afterCopy;
    } cases[] = {
        {"same.wav", unchanged},
        {"grown.wav", [](const std::string& take) { std::ofstream(take, std::ios::app) << " y mas"; }},
        {"rewritten.wav",
         [](const std::string& take) {
             // Same length, and its modification time put back as `touch -r` would.
             const auto before = std::filesystem::last_write_time(take);
             std::ofstream(take, std::ios::in | std::ios::out) << "TAKE";
             std::filesystem::last_write_time(take, before);
         }},
        {"touched.wav",
         [](const std::string& take) {
             std::filesystem::last_write_time(take, std::filesystem::last_write_time(take) + std::chrono::hours(1));
         }},
        {"copy gone.wav", [&](const std::string&) { std::filesystem::remove(place / "Proyecto_Back/copy gone.wav"); }},
    };
    std::vector<std::string> found;
    for (const auto& c : cases) found.push_back(place.File(std::string("Proyecto/") + c.name, "take"));
    const auto outcome = platform::CopyFolder(project, backup);
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    for (std::size_t i = 0; i < found.size(); ++i) cases[i].afterCopy(found[i]);
    found.push_back(place.File("Proyecto/uncopied.wav", "take"));

    platform::CleanupFolder folder(project);
    folder.RequireBackupCopies(outcome.copied);
    const CleanupAccount account = CleanUpProject(testing_support::ListOf(found), {}, folder,
                                                  [&](const std::string& path) { return folder.IsInUse(path); });
    const std::vector<std::string> kept(found.begin() + 1, found.end());
    EXPECT_EQ(account.remaining, kept);
    EXPECT_EQ(account.KeptUnused(platform::Removal::NotBackedUp), kept.size());
    EXPECT_FALSE(Exists(found[0]));
    for (const std::string& take : kept) EXPECT_TRUE(Exists(take)) << take;
}

// A program that holds a take open for writing while it is copied could change it under the copy:
// the copy is made all the same, but the take stays after "SI", even once the program has let go.
TEST(CleanupSafety, TakeHeldForWritingDuringItsCopyIsKeptAfterIt) {
    for (const FileHolder::Sharing sharing : {FileHolder::Sharing::ReadWrite, FileHolder::Sharing::Default}) {
        SCOPED_TRACE(static_cast<int>(sharing));
        TempFolder place;
        const std::string project = place.Folder("Proyecto");
        const std::string held = place.File("Proyecto/held.wav", "take");
        const std::string free = place.File("Proyecto/free.wav", "take");
        platform::CopyOutcome outcome;
        {
            FileHolder holder({held}, FileHolder::Way::Writing, sharing);
            outcome = platform::CopyFolder(project, project + "_Back");
        }
        ASSERT_TRUE(outcome.complete) << outcome.failure;
        EXPECT_TRUE(Exists(place / "Proyecto_Back/held.wav"));
        platform::CleanupFolder folder(project);
        folder.RequireBackupCopies(outcome.copied);
        EXPECT_EQ(folder.Delete(held), platform::Removal::NotBackedUp);
        EXPECT_EQ(folder.Delete(free), platform::Removal::Deleted);
        EXPECT_TRUE(Exists(held));
    }
}

} // namespace
