#pragma once

#include "app/frmMain.h"

class QApplication;

namespace app {

class ProgramLifetime;

// True when the toolkit can reach a display; otherwise the program cannot show a window.
bool DisplayAvailable();

// The application's name and version, and the toolkit's own Spanish texts for its standard
// dialogs whatever the machine's locale.
void ConfigureApplication(QApplication& application);

// The program's main window, not yet shown: on the heap, deleted when it is closed, and counted
// by `lifetime` until it is gone.
frmMain& CreateMainWindow(platform::UserInterface& ui, frmMain::BackupDialogOpener openBackupDialog,
                          ProgramLifetime& lifetime);

} // namespace app
