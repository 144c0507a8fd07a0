// The main window over Linux's own ways: the files that a cleanup killed midway left under its
// private names.

#include "app/ProgramLifetime.h"
#include "app/frmMain.h"
#include "platform/CleanupFolder.h"
#include "support/FakeWindowSystem.h"
#include "support/RecordingUserInterface.h"
#include "support/StoppedAtRename.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_support::FakeWindowSystem;
using testing_support::StoppedAtRename;
using testing_support::TempFolder;

// Deletes `take` in a process of its own that is killed between the move aside and the removal;
// the private path it left.
std::string KilledMidway(const std::string& project, const std::string& take, std::string& why) {
    // The child process is held once it has moved the file aside and before it removes it, so the
    // file is left only under its private name.
    StoppedAtRename cleanup(
        [&] {
            platform::CleanupFolder folder(project);
            return static_cast<int>(folder.Delete(take));
        },
        StoppedAtRename::When::AfterMove);
    // Where the child could not be held there, the empty path tells the caller to skip, with the
    // reason in `why`.
    if (!cleanup.Held()) {
        why = cleanup.Why();
        return {};
    }
    // For the take "/p/Sub/take1.wav" and process 4242, this gives
    // "/p/Sub/.take1.wav.barrelo-4242-1", beside the original.
    const std::string name = take.substr(take.rfind('/') + 1);
    const std::string hidden =
        take.substr(0, take.rfind('/') + 1) + "." + name + ".barrelo-" + std::to_string(cleanup.Process()) + "-1";
    // Killing the child before it removes anything leaves the moved-aside file in place.
    cleanup.Kill();
    return hidden;
}

TEST(MainWindowOnLinux, SearchPutsBackWhatAKilledCleanupLeftAndListsWhatItCannot) {
    TempFolder project;
    const std::string back = project.File("Sub/take1.wav", "toma 1");
    const std::string taken = project.File("take2.wav", "toma 2");
    std::string why;
    const std::string hiddenBack = KilledMidway(project.Path(), back, why);
    if (hiddenBack.empty()) GTEST_SKIP() << why;
    const std::string hiddenTaken = KilledMidway(project.Path(), taken, why);
    if (hiddenTaken.empty()) GTEST_SKIP() << why;
    // A new file now stands at the original path, so putting the hidden copy back would overwrite
    // it.
    project.File("take2.wav", "otra toma 2"); // saved since by another program

    testing_support::RecordingUserInterface ui;
    FakeWindowSystem windows;
    app::ProgramLifetime lifetime{windows};
    app::WindowServices services{windows, ui, nullptr, lifetime};
    const auto window = frmMain::Create(services);
    // The folder is set before the click, since the recorded interface hands it to the browse
    // button.
    ui.chosenFolder = project.Path();
    EXPECT_TRUE(FakeWindowSystem::Of(window->Form()).Button("cmdBrowserFolder").Click());

    // Both originals show up: take1 because it was put back, and take2 because the newer file is
    // there.
    EXPECT_THAT(FakeWindowSystem::Of(window->Form()).ListBox("lstResult").entries, UnorderedElementsAre(back, taken));
    // Only the copy that could not go back is listed as left over.
    EXPECT_THAT(FakeWindowSystem::Of(window->Form()).ListBox("lstResto").entries, ElementsAre(hiddenTaken));
    EXPECT_THAT(window->LastLeftovers().restored, ElementsAre(back));
    std::ifstream restored(back), kept(hiddenTaken), newer(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), "toma 1");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "toma 2");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(newer), {}), "otra toma 2");
}

} // namespace
