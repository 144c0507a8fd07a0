// The main window beside a file system in user space whose program is stopped, as a network share
// that went to sleep: the window opens and a project is searched without waiting on it.

#include "app/ProgramLifetime.h"
#include "app/frmMain.h"
#include "platform/linux/MountLook.h"
#include "support/FakeWindowSystem.h"
#include "support/Isolation.h"
#include "support/RecordingUserInterface.h"
#include "support/StoppedMount.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

namespace {

using std::chrono::steady_clock;
using testing_support::FakeWindowSystem;

TEST(MainWindowBesideAStoppedMount, OpensAndSearchesTheProjectAtOnce) {
    // A window that waits on the mount for ever is ended by the alarm instead, and the mount's
    // program with it.
    ::alarm(120);
    if (!testing_support::UsePrivateMounts()) GTEST_SKIP() << "no mount namespace of its own";
    testing_support::TempFolder project, library;
    project.File("a.wav");
    project.File("Sub/b.wav");
    library.File("lib.wav");
    std::string why;
    const auto stopped = testing_support::StoppedMount::Make(library.Path(), project / "Library", why);
    if (!stopped) GTEST_SKIP() << why;

    testing_support::RecordingUserInterface ui;
    FakeWindowSystem windows;
    app::ProgramLifetime lifetime{windows};
    const app::WindowServices services{windows, ui, nullptr, lifetime};
    auto start = steady_clock::now();
    const std::shared_ptr<frmMain> window = frmMain::Create(services);
    window->Show();
    EXPECT_LT(steady_clock::now() - start, platform::kMountAnswerTime / 2); // no mount was looked at

    auto& form = FakeWindowSystem::Of(window->Form());
    ui.chosenFolder = project.Path();
    start = steady_clock::now();
    EXPECT_TRUE(form.Button("cmdBrowserFolder").Click());
    EXPECT_LT(steady_clock::now() - start, platform::kMountAnswerTime / 2);
    EXPECT_THAT(form.ListBox("lstResult").entries, testing::ElementsAre(project / "a.wav", project / "Sub/b.wav"));
    EXPECT_EQ(form.Frame("Frame1(1)").Caption(), "2 archivos encontrados");
    EXPECT_TRUE(ui.messages.empty());
    ::alarm(0);
}

} // namespace
