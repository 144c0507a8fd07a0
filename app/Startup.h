#pragma once

class QApplication;

namespace app {

// True when the toolkit can reach a display; otherwise the program cannot show a window.
bool DisplayAvailable();

// The application's name and version, and the toolkit's own Spanish texts for its standard
// dialogs whatever the machine's locale.
void ConfigureApplication(QApplication& application);

} // namespace app
