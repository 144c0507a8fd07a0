// barrelo_screenshot_tour: brings barrelo.exe's windows into the states that the screenshots in docs/ show,
// for scripts/windows-screenshots to photograph.
//
//   barrelo_screenshot_tour
//
// It searches a small project with the main window, shows the folder button with the keyboard's
// focus, then opens the backup dialog. At each of the three states it writes a line "NAME LEFT
// TOP RIGHT BOTTOM" (the window's or the button's rectangle on the screen, a window's frame
// included) and waits for a line on its input before it goes on; at the end it cancels the
// dialog and closes the program.

#include "app/MainWindowLayout.h"
#include "app/BackupDialogLayout.h"
#include "support/TempFolder.h"
#include "support/windows/ProgramRun.h"
#include "support/windows/WindowDriver.h"

#include <iostream>
#include <stdexcept>
#include <string>

namespace {

using namespace testing_support;

void Require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

// Tells where the window is and waits to be told to go on.
void Pose(const char* name, HWND window) {
    // Painted in full, title bar and frame included, before the picture is taken.
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT rectangle{};
    ::GetWindowRect(window, &rectangle);
    std::cout << name << ' ' << rectangle.left << ' ' << rectangle.top << ' ' << rectangle.right << ' '
              << rectangle.bottom << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

void Tour() {
    TempFolder place;
    for (const char* take : {"Toma 01.wav", "Toma 01.h2", "Toma 01.hdp", "Toma 02.wav", "Toma 02.hdp", "Audio/Bajo.wav",
                             "Audio/Bajo.cue", "Audio/Voz.wav", "Audio/Voz.h2", "Notas.txt"})
        place.File(std::string("Sesión de grabación/") + take);

    ProgramRun barrelo(BARRELO_PROGRAM);
    HWND main = nullptr;
    Require(WaitUntil([&] { return (main = WindowOf(barrelo.Id(), app::MainWindowDesign().caption)) != nullptr; }),
            "the main window did not appear");
    Click(DesignedControl(main, app::MainWindowDesign(), "cmdBrowserFolder"));
    HWND chooser = nullptr;
    Require(WaitUntil([&] { return (chooser = StandardDialogOf(barrelo.Id())) != nullptr; }), "no folder chooser");
    ChooseFolder(chooser, barrelo.Process(), place / "Sesión de grabación");
    const HWND frame = DesignedControl(main, app::MainWindowDesign(), "Frame1(1)");
    Require(WaitUntil([&] { return TextOf(frame) == "9 archivos encontrados"; }), "the search did not end");
    Pose("main", main);

    // The click on the folder button gave it the focus, which it has again once the chooser is gone.
    const HWND folderButton = DesignedControl(main, app::MainWindowDesign(), "cmdBrowserFolder");
    GUITHREADINFO focus{};
    focus.cbSize = sizeof focus;
    Require(::GetGUIThreadInfo(::GetWindowThreadProcessId(main, nullptr), &focus) && focus.hwndFocus == folderButton,
            "the folder button does not have the focus");
    Pose("folder", folderButton);

    Click(DesignedControl(main, app::MainWindowDesign(), "cmdBorrado"));
    HWND dialog = nullptr;
    Require(WaitUntil([&] { return (dialog = WindowOf(barrelo.Id(), app::BackupDialogDesign().caption)) != nullptr; }),
            "the backup dialog did not appear");
    Pose("dialog", dialog);

    Click(DesignedControl(dialog, app::BackupDialogDesign(), "cmdOpcion(2)"));
    Click(DesignedControl(main, app::MainWindowDesign(), "cmdSalir"));
    Require(barrelo.WaitForExit().has_value(), "barrelo.exe did not end");
}

} // namespace

int main() {
    try {
        Tour();
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "barrelo_screenshot_tour: " << failure.what() << std::endl;
        return 1;
    }
}
