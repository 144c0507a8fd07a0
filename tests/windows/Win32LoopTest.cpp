// The Win32 window system's message loop and pump, the tasks left for the loop, the end of the
// program, and the user's formats.

#include "windows/Win32Probe.h"

#include "app/MainWindowLayout.h"
#include "app/ProgramLifetime.h"
#include "app/frmMain.h"
#include "app/CopyBack.h"
#include "platform/win32/Win32UserInterface.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32WindowSystem.h"
#include "support/RecordingUserInterface.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32WindowSystem, TaskLeftForTheLoopRunsThereAndNeverFromAPump) {
    platform::Win32WindowSystem system;
    platform::Win32UserInterface ui("Barrelo");
    std::vector<std::string> ran;
    system.AfterHandlers([&] {
        ran.push_back("first");
        // A task left by a task runs in the same turn of the loop.
        system.AfterHandlers([&] {
            ran.push_back("second");
            system.EndProgram();
        });
    });
    ui.PumpMessages(); // a handler's pump: the loop's tasks wait
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(system.TasksWaiting(), 1u);
    EXPECT_EQ(system.Run(), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(system.TasksWaiting(), 0u);
}

TEST(Win32WindowSystem, PumpHandlesWaitingMessagesAndLeavesTheEndOfTheProgramToTheLoop) {
    platform::Win32WindowSystem system;
    platform::Win32UserInterface ui("Barrelo");
    const auto window = system.CreateWindow(app::MainWindowDesign());
    auto& win32 = static_cast<platform::Win32Window&>(*window);
    int clicks = 0;
    platform::ControlOf<platform::Button>(*window, "cmdNuevaBusqueda").OnClick([&] { ++clicks; });
    window->Show();
    ::PostMessageW(win32.ControlHwnd("cmdNuevaBusqueda"), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 0);
    ui.PumpMessages();
    EXPECT_EQ(clicks, 1);

    // A pump that meets the end of the program hands it on to the loop.
    system.EndProgram();
    ::PostMessageW(win32.ControlHwnd("cmdNuevaBusqueda"), BM_CLICK, 0, 0);
    ui.PumpMessages();
    EXPECT_EQ(system.Run(), 0);
}

TEST(Win32WindowSystem, ProgramEndsWhenItsLastWindowIsClosed) {
    platform::Win32WindowSystem system;
    testing_support::RecordingUserInterface ui;
    app::ProgramLifetime lifetime(system);
    const app::WindowServices services{system, ui, nullptr, lifetime};
    std::shared_ptr<frmMain> main = frmMain::Create(services, [](frmMain& window) { CopyBack::Open(window); });
    const std::weak_ptr<frmMain> kept = main;
    lifetime.Keep(main);
    main->Show();
    const HWND hwnd = reinterpret_cast<HWND>(main->Handle());
    main.reset();
    ASSERT_TRUE(::IsWindowVisible(hwnd));
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0); // the close box
    EXPECT_EQ(system.Run(), 0);
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(lifetime.WindowsLeft(), 0u);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(Win32WindowSystem, CountsAndTimesInTheUsersFormat) {
    platform::Win32WindowSystem system;
    wchar_t thousands[8] = {}, decimals[8] = {};
    ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STHOUSAND, thousands, static_cast<int>(std::size(thousands)));
    ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimals, static_cast<int>(std::size(decimals)));
    // The user's grouping of the digits (wine's English groups only the last three), no decimals.
    const std::string count = system.FormatCount(1234567);
    const std::string separator = platform::ToUtf8(thousands);
    EXPECT_NE(count.find(separator), std::string::npos) << count;
    EXPECT_EQ(count.find(platform::ToUtf8(decimals)), std::string::npos) << count;
    std::string digits;
    for (const char c : count)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    EXPECT_EQ(digits, "1234567");
    EXPECT_EQ(system.FormatCount(0), "0");
    const std::string time = system.TimeOfDay();
    EXPECT_GE(time.size(), 4u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time.front()))) << time;
}

} // namespace
