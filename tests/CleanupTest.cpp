// The cleanup and its in-use test, on real files held open by real processes.

#include "cleanup/ProjectCleanup.h"
#include "platform/FileUse.h"
#include "support/FileHolder.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using testing::ElementsAre;
using testing_support::FileHolder;
using testing_support::TempFolder;

bool Exists(const std::string& path) { return platform::PathExists(path); }

StringList ListOf(const std::vector<std::string>& paths) {
    StringList list;
    for (const std::string& path : paths) list.Append(path);
    return list;
}

std::vector<std::string> CleanUp(const std::vector<std::string>& found, CleanupChoices choices = {}) {
    return CleanUpProject(ListOf(found), choices, [](const std::string& path) { return platform::IsFileInUse(path); });
}

TEST(InUseTest, SeesEveryWayAnotherProcessHoldsAFile) {
    TempFolder project;
    const std::string free = project.File("free.wav");
    for (const platform::InUseMethod method :
         {platform::InUseMethod::Best, platform::InUseMethod::Lease, platform::InUseMethod::ProcessTable}) {
        for (const FileHolder::Way way : {FileHolder::Way::Reading, FileHolder::Way::Writing, FileHolder::Way::Mapped}) {
            const std::string held = project.File("held.wav", "take");
            {
                FileHolder holder({held}, way);
                EXPECT_TRUE(platform::IsFileInUse(held, method)) << int(method) << " way " << int(way);
                EXPECT_FALSE(platform::IsFileInUse(free, method)) << int(method);
            }
            EXPECT_FALSE(platform::IsFileInUse(held, method)) << "released, method " << int(method);
        }
    }
}

TEST(InUseTest, FilesThatCannotBeOpenedForWritingAreInUse) {
    TempFolder project;
    const std::string readOnly = project.File("read-only.wav");
    ::chmod(readOnly.c_str(), 0444);
    const std::string fifo = project / "pipe.wav";
    ::mkfifo(fifo.c_str(), 0644);
    const std::string folder = project.Folder("folder.wav");
    const std::string link = project.Link("link.wav", readOnly);

    for (const std::string& path : {readOnly, fifo, folder, link, project / "gone.wav"})
        EXPECT_TRUE(platform::IsFileInUse(path)) << path; // for root as well
    struct stat info {};
    ::stat(readOnly.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0444u); // the test changed nothing

    const std::string ownedByRoot = project.File("private.wav");
    ::chmod(ownedByRoot.c_str(), 0600);
    const int failures = testing_support::RunUnprivileged([&] { return platform::IsFileInUse(ownedByRoot) ? 0 : 1; });
    EXPECT_EQ(failures, 0);
}

TEST(InUseTest, LeavesTheFileAsItWas) {
    TempFolder project;
    const std::string path = project.File("take.wav", "audio");
    struct stat before {};
    ::stat(path.c_str(), &before);
    EXPECT_FALSE(platform::IsFileInUse(path));
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_size, 5);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(Deletion, KeepsFilesThatAnotherProcessHoldsOpen) {
    TempFolder project;
    const std::string held = project.File("held.h2");
    const std::string target = project.File("target.wav");
    const std::string link = project.Link("link.wav", target);
    FileHolder holder({held}, FileHolder::Way::Reading);
    EXPECT_FALSE(platform::DeleteFile(held));
    EXPECT_TRUE(Exists(held));
    EXPECT_TRUE(platform::DeleteFile(link)); // the link only
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(target));
    EXPECT_FALSE(platform::DeleteFile(project.Folder("folder")));
    EXPECT_TRUE(Exists(project / "folder"));
}

TEST(Cleanup, DeletesUnusedFilesAndListsTheHeldOnesInOrder) {
    TempFolder project;
    std::vector<std::string> found;
    for (const char* name : {"a.wav", "b.wav", "c.hdp", "d.wav", "e.cue", "f.wav", "g.h2"}) found.push_back(project.File(name));
    FileHolder reading({found[1]}, FileHolder::Way::Reading);
    FileHolder writing({found[3]}, FileHolder::Way::Writing);
    FileHolder mapped({found[6]}, FileHolder::Way::Mapped);

    EXPECT_THAT(CleanUp(found), ElementsAre(found[1], found[3], found[6]));
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(Exists(found[i]), i == 1 || i == 3 || i == 6) << found[i];
}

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
    EXPECT_THAT(CleanUp({wav}), ElementsAre(wav));
    EXPECT_TRUE(Exists(h2) && Exists(cue));

    EXPECT_THAT(CleanUp({wav}, {.deleteCompanions = true}), ElementsAre(h2, cue, wav));
    EXPECT_FALSE(Exists(h2));
    EXPECT_FALSE(Exists(cue));
    EXPECT_TRUE(Exists(wav));
    EXPECT_TRUE(Exists(other));

    // Names only: the file by its display name, companions still by full path.
    project.File("take1.hdp");
    EXPECT_THAT(CleanUp({wav}, {.deleteCompanions = true, .listNamesOnly = true}), ElementsAre(project / "take1.hdp", "take1.wav"));
}

TEST(Cleanup, HeldHdpFileMayStandTwice) {
    TempFolder project;
    const std::string hdp = project.File("take1.hdp");
    FileHolder holder({hdp}, FileHolder::Way::Reading);
    // Its own path is among its companions; it is held open, so it stays.
    EXPECT_THAT(CleanUp({hdp}, {.deleteCompanions = true}), ElementsAre(hdp, hdp));
    EXPECT_TRUE(Exists(hdp));
}

TEST(Cleanup, ReadOnlyFilesPipesAndLinks) {
    TempFolder project;
    const std::string readOnly = project.File("fixed.wav");
    ::chmod(readOnly.c_str(), 0444);
    const std::string fifo = project / "pipe.wav";
    ::mkfifo(fifo.c_str(), 0644);
    const std::string target = project.File("target.wav");
    const std::string link = project.Link("link.wav", target);

    EXPECT_THAT(CleanUp({readOnly, fifo, link}), ElementsAre(readOnly, fifo));
    EXPECT_TRUE(Exists(readOnly));
    EXPECT_TRUE(Exists(fifo));
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(target)); // never followed
}

TEST(Cleanup, GonePathsAreNeitherDeletedNorListed) {
    TempFolder project;
    const std::string wav = project.File("take1.wav");
    const std::string kept = project.File("kept.wav");
    FileHolder holder({kept}, FileHolder::Way::Reading);
    EXPECT_TRUE(CleanUp({}).empty());

    EXPECT_THAT(CleanUp({wav, kept}), ElementsAre(kept));
    // A second cleanup of the same list: the deleted file is gone and no companion of it is tried.
    const std::string h2 = project.File("take1.h2");
    EXPECT_THAT(CleanUp({wav, kept}, {.deleteCompanions = true}), ElementsAre(kept));
    EXPECT_TRUE(Exists(h2));
}

TEST(Cleanup, FileWhoseDeletionFailsStaysListed) {
    TempFolder project;
    const std::string locked = project.File("Locked/take.wav");
    const std::string open = project.File("Open/take.wav");
    ::chmod((project / "Locked").c_str(), 0555);
    ::chown(locked.c_str(), 65534, 65534);
    ::chown(open.c_str(), 65534, 65534);
    ::chown((project / "Open").c_str(), 65534, 65534);

    const int failures = testing_support::RunUnprivileged([&] {
        const auto remaining = CleanUp({locked, open});
        return (remaining == std::vector<std::string>{locked} ? 0 : 1) | (Exists(locked) ? 0 : 2) | (Exists(open) ? 4 : 0);
    });
    EXPECT_EQ(failures, 0);
}

} // namespace
