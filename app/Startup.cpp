#include "app/Startup.h"

#include "app/ApplicationInfo.h"
#include "app/ProgramLifetime.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>

namespace app {

bool DisplayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::string_view(platform).rfind("xcb", 0) != 0 &&
        std::string_view(platform).rfind("wayland", 0) != 0)
        return true; // offscreen, vnc and the like need no display
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void ConfigureApplication(QApplication& application) {
    // No display name of its own: under X11 the toolkit appends one to every window's caption.
    QApplication::setApplicationName(kApplicationName);
    QApplication::setApplicationVersion(kApplicationVersion);
    // The program's windows decide when it ends (see ProgramLifetime), not the toolkit's rule.
    QApplication::setQuitOnLastWindowClosed(false);

    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(spanish);
    auto* translator = new QTranslator(&application);
    if (translator->load(spanish, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

frmMain& CreateMainWindow(platform::UserInterface& ui, frmMain::BackupDialogOpener openBackupDialog,
                          ProgramLifetime& lifetime) {
    auto* window = new frmMain(ui, std::move(openBackupDialog));
    window->setAttribute(Qt::WA_DeleteOnClose);
    lifetime.Watch(*window);
    return *window;
}

} // namespace app
