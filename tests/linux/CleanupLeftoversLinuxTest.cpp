// A cleanup killed between the move of a file to its private name and the removal, and the search
// after it that puts the file back under its own name.

#include "platform/CleanupFolder.h"
#include "support/FileContents.h"
#include "support/SearchRecorder.h"
#include "support/StoppedAtRename.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::Content;
using testing_support::Names;

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using testing_support::FindProjectFiles;
using testing_support::StoppedAtRename;
using testing_support::TempFolder;

// A cleanup of `take` in its own process, held between the move aside and the removal.
std::unique_ptr<StoppedAtRename> CleanupCaughtMidway(const std::string& project, const std::string& take) {
    return std::make_unique<StoppedAtRename>(
        [&] {
            platform::CleanupFolder folder(project);
            return static_cast<int>(folder.Delete(take));
        },
        StoppedAtRename::When::AfterMove);
}

TEST(CleanupLeftovers, TakeOfACleanupKilledMidwayIsBackUnderItsNameAtTheNextSearch) {
    TempFolder project;
    const std::string take = project.File("Sesion/take.wav", "toma");
    auto cleanup = CleanupCaughtMidway(project.Path(), take);
    if (!cleanup->Held()) GTEST_SKIP() << cleanup->Why();
    const std::string hidden = ".take.wav.barrelo-" + std::to_string(cleanup->Process()) + "-1";
    ASSERT_THAT(Names(project / "Sesion"), ElementsAre(hidden));

    // The process is still at work: its file is its own.
    const platform::Leftovers whileRunning = platform::PutBackLeftovers(project.Path(), true);
    EXPECT_THAT(whileRunning.restored, IsEmpty());
    EXPECT_THAT(whileRunning.stranded, IsEmpty());
    EXPECT_THAT(Names(project / "Sesion"), ElementsAre(hidden));

    cleanup->Kill();
    ASSERT_THAT(FindProjectFiles(project.Path()), IsEmpty()); // no pattern finds the private name
    const platform::Leftovers after = platform::PutBackLeftovers(project.Path(), true);
    EXPECT_THAT(after.restored, ElementsAre(take));
    EXPECT_THAT(after.stranded, IsEmpty());
    EXPECT_THAT(Names(project / "Sesion"), ElementsAre("take.wav"));
    EXPECT_EQ(Content(take), "toma");
    EXPECT_THAT(FindProjectFiles(project.Path()), ElementsAre(take));
}

TEST(CleanupLeftovers, LeftoverWhoseNameWasTakenMeanwhileIsKeptAndReported) {
    TempFolder project;
    const std::string take = project.File("take.wav", "toma");
    auto cleanup = CleanupCaughtMidway(project.Path(), take);
    if (!cleanup->Held()) GTEST_SKIP() << cleanup->Why();
    const std::string hidden = project / (".take.wav.barrelo-" + std::to_string(cleanup->Process()) + "-1");
    cleanup->Kill();
    project.File("take.wav", "nueva toma");

    const platform::Leftovers found = platform::PutBackLeftovers(project.Path(), true);
    EXPECT_THAT(found.restored, IsEmpty());
    EXPECT_THAT(found.stranded, ElementsAre(hidden));
    EXPECT_EQ(Content(take), "nueva toma");
    EXPECT_EQ(Content(hidden), "toma");
}

// ".NAME" and the tag beyond the 255 bytes of a name: the file keeps its own name in a private
// folder beside it, so that it can always be put back.
TEST(CleanupLeftovers, TakeWithTheLongestNameIsDeletedOrPutBackWhole) {
    TempFolder project;
    const std::string name = std::string(251, 'n') + ".wav";
    const std::string take = project.File(name, "toma");
    const std::string other = project.File(std::string(240, 'o') + ".wav", "otra");
    {
        platform::CleanupFolder folder(project.Path());
        EXPECT_EQ(folder.Delete(other), platform::Removal::Deleted);
    }
    EXPECT_THAT(Names(project.Path()), ElementsAre(name));

    auto cleanup = CleanupCaughtMidway(project.Path(), take);
    if (!cleanup->Held()) GTEST_SKIP() << cleanup->Why();
    const std::string privateFolder = ".barrelo-" + std::to_string(cleanup->Process()) + "-1";
    ASSERT_THAT(Names(project.Path()), ElementsAre(privateFolder));
    ASSERT_THAT(Names(project / privateFolder), ElementsAre(name));
    cleanup->Kill();

    const platform::Leftovers found = platform::PutBackLeftovers(project.Path(), false);
    EXPECT_THAT(found.restored, ElementsAre(take));
    EXPECT_THAT(Names(project.Path()), ElementsAre(name));
    EXPECT_EQ(Content(take), "toma");
}

// Only where the search would look: the folder, its subfolders when they are searched, never
// behind a link.
TEST(CleanupLeftovers, PutBackLooksOnlyWhereTheSearchLooks) {
    TempFolder project, library;
    const std::string inSub = project.File("Sub/Deep/take.wav", "toma");
    const std::string inLibrary = library.File("sample.wav", "muestra");
    for (const std::string& take : {inSub, inLibrary}) {
        auto cleanup = CleanupCaughtMidway(std::filesystem::path(take).parent_path().string(), take);
        if (!cleanup->Held()) GTEST_SKIP() << cleanup->Why();
        cleanup->Kill();
    }
    project.Link("Biblioteca", library.Path());
    // A leftover of an earlier process that had this process's number, with no deletion under way.
    const std::string ownNumber = project / (".own.wav.barrelo-" + std::to_string(::getpid()) + "-7");
    std::ofstream(ownNumber) << "propia";

    const platform::Leftovers top = platform::PutBackLeftovers(project.Path(), false);
    EXPECT_THAT(top.restored, ElementsAre(project / "own.wav"));
    EXPECT_EQ(Content(project / "own.wav"), "propia");
    EXPECT_FALSE(std::filesystem::exists(inSub));

    const platform::Leftovers all = platform::PutBackLeftovers(project.Path(), true);
    EXPECT_THAT(all.restored, ElementsAre(inSub));
    EXPECT_THAT(all.stranded, IsEmpty());
    EXPECT_EQ(Content(inSub), "toma");
    EXPECT_FALSE(std::filesystem::exists(inLibrary)); // behind the link: not the search's
    EXPECT_THAT(platform::PutBackLeftovers(library.Path(), true).restored, ElementsAre(inLibrary));
}

} // namespace
