// The system's standard dialogs as the Win32 user interface shows them: a message box and the
// folder chooser hold every window of the program while they wait for the user, as a modal
// dialog of the program does, and have one of its windows as their owner.

#include "windows/Win32Probe.h"

#include "app/MainWindowLayout.h"
#include "app/BackupDialogLayout.h"
#include "platform/win32/Win32UserInterface.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32WindowSystem.h"

#include "support/TempFolder.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// What another thread saw of the program while its standard dialog was shown.
struct WhileShown {
    bool appeared = false;
    HWND owner = nullptr;
    bool mainEnabled = true;
    bool backupEnabled = true;
};

// The shown standard dialog (#32770) of the thread; null when none.
HWND StandardDialogOfThread(DWORD thread) {
    HWND found = nullptr;
    ::EnumThreadWindows(
        thread,
        [](HWND window, LPARAM context) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
            if (std::wstring_view(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(context) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class Win32Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        main_ = system_.CreateWindow(app::MainWindowDesign());
        backup_ = system_.CreateWindow(app::BackupDialogDesign());
        main_->Show();
        backup_->Show();
    }

    HWND Main() const { return reinterpret_cast<HWND>(main_->Handle()); }
    HWND Backup() const { return reinterpret_cast<HWND>(backup_->Handle()); }

    // Runs `show`, which shows a standard dialog on this thread, while another thread looks at
    // the program and then answers the dialog by `answer`: by default it cancels it, as the
    // user's Escape key would.
    WhileShown Watch(const std::function<void()>& show, const std::function<void(HWND)>& answer = {}) {
        WhileShown seen;
        const DWORD thread = ::GetCurrentThreadId();
        std::thread watcher([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            HWND dialog = nullptr;
            while ((dialog = StandardDialogOfThread(thread)) == nullptr && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (dialog == nullptr) return;
            seen.appeared = true;
            seen.owner = ::GetWindow(dialog, GW_OWNER);
            seen.mainEnabled = ::IsWindowEnabled(Main()) != FALSE;
            seen.backupEnabled = ::IsWindowEnabled(Backup()) != FALSE;
            if (answer)
                answer(dialog);
            else
                ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        show();
        watcher.join();
        return seen;
    }

    platform::Win32WindowSystem system_;
    platform::Win32UserInterface ui_{"Barrelo"};
    std::unique_ptr<platform::Window> main_;
    std::unique_ptr<platform::Window> backup_;
};

TEST_F(Win32Dialogs, MessageBoxHoldsEveryWindowOfTheProgramWhicheverIsActive) {
    const struct {
        const char* active;
        bool mainActive;
    } cases[] = {{"main window", true}, {"backup dialog", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active);
        ::SetActiveWindow(c.mainActive ? Main() : Backup());
        const WhileShown seen = Watch([&] { ui_.ShowMessage("Aviso", platform::MessageIcon::Warning, std::nullopt); });
        ASSERT_TRUE(seen.appeared) << "no message box";
        EXPECT_TRUE(seen.owner == Main() || seen.owner == Backup()) << "the box has no window of the program as owner";
        EXPECT_FALSE(seen.mainEnabled) << "the main window took clicks under the box";
        EXPECT_FALSE(seen.backupEnabled) << "the backup dialog took clicks under the box";
        // Once answered, every window takes the user's clicks again.
        EXPECT_TRUE(::IsWindowEnabled(Main()));
        EXPECT_TRUE(::IsWindowEnabled(Backup()));
    }
}

TEST_F(Win32Dialogs, FolderChooserHoldsEveryWindowOfTheProgram) {
    ::SetActiveWindow(Main());
    std::string chosen = "not asked";
    const WhileShown seen =
        Watch([&] { chosen = ui_.ChooseFolder(main_->Handle(), "Seleccionar carpeta o una unidad", ""); });
    ASSERT_TRUE(seen.appeared) << "no folder chooser";
    EXPECT_EQ(seen.owner, Main());
    EXPECT_FALSE(seen.mainEnabled);
    EXPECT_FALSE(seen.backupEnabled) << "the backup dialog's SI and NO took clicks while the folder was being chosen";
    EXPECT_EQ(chosen, "") << "a cancelled choice";
    EXPECT_TRUE(::IsWindowEnabled(Main()));
    EXPECT_TRUE(::IsWindowEnabled(Backup()));
}

TEST_F(Win32Dialogs, FullPathTypedIntoTheFolderChooserComesBackInItsPlainForm) {
    testing_support::TempFolder place;
    const std::string project = place.Folder("Proyecto");
    const struct {
        const char* form;
        std::string typed;
    } cases[] = {
        {"with a trailing backslash", project + "\\"},
        {"with a folder left again", project + "\\..\\Proyecto"},
        {"with the folder itself named again", project + "\\."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // The tree holds another folder; the user types the project's path and presses OK.
        auto typeAndConfirm = [&](HWND chooser) {
            const std::wstring selected = platform::ToUtf16Text(place.Path());
            ::SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(selected.c_str()));
            const std::wstring typed = platform::ToUtf16Text(c.typed);
            ::SendMessageW(::FindWindowExW(chooser, nullptr, L"Edit", nullptr), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(typed.c_str()));
            ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
        };
        std::string chosen;
        const WhileShown seen =
            Watch([&] { chosen = ui_.ChooseFolder(main_->Handle(), "Seleccionar carpeta o una unidad", ""); },
                  typeAndConfirm);
        ASSERT_TRUE(seen.appeared) << "no folder chooser";
        // What the search, the backup's name and the cleanup all start from.
        EXPECT_EQ(chosen, project);
    }
}

TEST_F(Win32Dialogs, FolderChooserOpensAtTheFolderItIsGiven) {
    testing_support::TempFolder place;
    const std::string project = place.Folder("Proyecto");
    std::string chosen;
    // OK pressed once the chooser shows the folder it opened at (its name in the edit box, which
    // a chooser that has only just appeared may not show yet, and on a loaded machine not for
    // seconds) chooses that folder.
    auto confirmOnceSelected = [](HWND chooser) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            wchar_t name[64] = L"";
            ::GetWindowTextW(::FindWindowExW(chooser, nullptr, L"Edit", nullptr), name, 64);
            if (std::wstring(name) == L"Proyecto") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::PostMessageW(chooser, WM_COMMAND, IDOK, 0);
    };
    const WhileShown seen =
        Watch([&] { chosen = ui_.ChooseFolder(main_->Handle(), "Seleccionar carpeta o una unidad", project); },
              confirmOnceSelected);
    ASSERT_TRUE(seen.appeared) << "no folder chooser";
    EXPECT_EQ(chosen, project);
}

} // namespace
