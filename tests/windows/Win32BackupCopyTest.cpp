// The backup copy through the real Win32 windows: the copy runs while both windows answer the
// window system, the main window's buttons are disabled and its close refused, and the dialog's
// close box stops the copy.

#include "app/ProgramLifetime.h"
#include "app/frmMain.h"
#include "app/BackupTexts.h"
#include "app/CopyBack.h"
#include "platform/FileUse.h"
#include "platform/win32/Win32UserInterface.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/Win32WindowSystem.h"
#include "support/PacedCopy.h"
#include "support/RecordingUserInterface.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using testing_support::TempFolder;

// Runs the backup copy end to end through real Win32 windows, with BM_CLICK messages standing in
// for the user. frmMain::Create's callback captures the CopyBack dialog that the main window
// opens; the test then chooses a project folder and starts the delete flow. The copy runs on a
// PacedCopy copier, and the recording interface's onPump hook pumps the real message loop at each
// step. When the first file is reported copied, the hook posts WM_CLOSE to both windows. The main
// window must stay visible, and the dialog's close must stop the copy, leaving the sources in
// place, no backup folder and nothing deleted.
TEST(Win32BackupCopy, CloseBoxDuringTheCopyStopsItWhileBothWindowsAnswer) {
    TempFolder place;
    const std::string project = place.Folder("Proyecto");
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp", "Proyecto/notes.txt"})
        place.File(file);

    platform::Win32WindowSystem windows;
    platform::Win32UserInterface system{"Barrelo"};
    testing_support::RecordingUserInterface ui;
    testing_support::PacedCopy paced;
    app::ProgramLifetime lifetime{windows};
    app::WindowServices services{windows, ui, nullptr, lifetime};
    // A weak pointer, so the test does not keep the dialog alive; it is locked only after the
    // click has opened it.
    std::weak_ptr<CopyBack> opened;
    const std::shared_ptr<frmMain> main =
        frmMain::Create(services, [&](frmMain& window) { opened = CopyBack::Open(window); });
    main->Show();
    auto& mainWindow = static_cast<platform::Win32Window&>(main->Form());
    auto click = [](HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); };

    // The recording interface answers the folder chooser with this folder when cmdBrowserFolder is
    // clicked.
    ui.chosenFolder = project;
    click(mainWindow.ControlHwnd("cmdBrowserFolder"));
    click(mainWindow.ControlHwnd("cmdBorrado"));
    const std::shared_ptr<CopyBack> dialog = opened.lock();
    ASSERT_NE(dialog, nullptr);
    dialog->SetProgressInterval(std::chrono::milliseconds(0));
    dialog->CopyWith(paced.Copier());
    auto& dialogWindow = static_cast<platform::Win32Window&>(dialog->Form());
    auto text = [&](const char* label) { return platform::ControlOf<platform::Label>(dialogWindow, label).Text(); };

    bool closeAsked = false;
    bool resetEnabled = true;
    bool mainVisibleAfterClose = false;
    // Runs on every pump during the copy. closeAsked limits the close to the first pump at which
    // LabelTotal starts with "Copiados 1 de".
    ui.onPump = [&] {
        system.PumpMessages();
        paced.Pumped();
        if (closeAsked || text("LabelTotal").rfind("Copiados 1 de", 0) != 0) return;
        closeAsked = true;
        // Read before the close, while the copy is still running, to show the reset button is
        // disabled at that point.
        resetEnabled = ::IsWindowEnabled(mainWindow.ControlHwnd("cmdNuevaBusqueda")) != FALSE;
        // As the close boxes do: a message that the next pump hands to each window.
        ::PostMessageW(mainWindow.Hwnd(), WM_CLOSE, 0, 0);
        ::PostMessageW(dialogWindow.Hwnd(), WM_CLOSE, 0, 0);
        // Pumping at once makes both windows handle WM_CLOSE inside the copy rather than after it.
        system.PumpMessages();
        mainVisibleAfterClose = ::IsWindowVisible(mainWindow.Hwnd()) != FALSE;
    };
    // SendMessageW runs the click handler on this thread, so the whole copy, with its pumps,
    // finishes before this call returns.
    click(dialogWindow.ControlHwnd("cmdOpcion(0)"));
    ui.onPump = nullptr;

    EXPECT_TRUE(closeAsked);
    EXPECT_FALSE(resetEnabled);
    EXPECT_TRUE(mainVisibleAfterClose);
    // The dialog is still shown after its close stopped the copy; only the close after the copy
    // hides it, as the end of the test checks.
    EXPECT_TRUE(::IsWindowVisible(dialogWindow.Hwnd()));
    EXPECT_EQ(text("Label1(1)"), backup_texts::CopyStopped(false));
    EXPECT_EQ(text("LabelFin"), backup_texts::NothingDeleted());
    EXPECT_TRUE(::IsWindowEnabled(mainWindow.ControlHwnd("cmdNuevaBusqueda")));
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
        EXPECT_TRUE(platform::PathExists(place / file)) << file;
    EXPECT_FALSE(platform::PathExists(place / "Proyecto_Back"));

    // Once the copy is over, the close box closes the dialog.
    ::SendMessageW(dialogWindow.Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(dialogWindow.Hwnd()));
    main->Form().Close();
}

} // namespace
