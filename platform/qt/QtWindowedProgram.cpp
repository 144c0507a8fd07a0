#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtUserInterface.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtWindowSystem.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform {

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

void ConfigureApplication(QApplication& application, const ProgramIdentity& identity) {
    // No display name of its own: under X11 the toolkit appends one to every window's caption.
    QApplication::setApplicationName(QString::fromStdString(identity.name));
    QApplication::setApplicationVersion(QString::fromStdString(identity.version));
    if (!identity.icon.empty()) QApplication::setWindowIcon(QIcon(PicturePath(identity.icon)));
    // The program's windows decide when it ends (see ProgramLifetime), not the toolkit's rule.
    QApplication::setQuitOnLastWindowClosed(false);

    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(spanish);
    auto* translator = new QTranslator(&application);
    if (translator->load(spanish, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

struct WindowedProgram::Parts {
    Parts(int& argc, char** argv) : application(argc, argv) {}

    QApplication application;
    QtWindowSystem windows;
    QtUserInterface ui;
    std::optional<QtDesktop> desktop; // reads the system's locale once the application is set up
};

WindowedProgram::WindowedProgram(int& argc, char** argv, const ProgramIdentity& identity)
    : parts_(std::make_unique<Parts>(argc, argv)) {
    ConfigureApplication(parts_->application, identity);
    parts_->desktop.emplace();
}

WindowedProgram::~WindowedProgram() = default;

WindowSystem& WindowedProgram::Windows() { return parts_->windows; }
UserInterface& WindowedProgram::Ui() { return parts_->ui; }
Desktop& WindowedProgram::FileDesktop() { return *parts_->desktop; }

int WindowedProgram::Run() { return QApplication::exec(); }

} // namespace platform
