#include "app/ProgramLifetime.h"
#include "app/Startup.h"
#include "app/frmMain.h"
#include "cleanup/CopyBack.h"
#include "platform/qt/QtUserInterface.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char** argv) {
    if (!app::DisplayAvailable()) {
        std::fprintf(stderr, "Barrelo necesita una pantalla gráfica y no encuentra ninguna "
                             "(DISPLAY y WAYLAND_DISPLAY están vacías).\n"
                             "Barrelo needs a graphical display and found none.\n");
        return 1;
    }
    QApplication application(argc, argv);
    app::ConfigureApplication(application);
    QApplication::setWindowIcon(QIcon(":/icons/barrelo.png"));

    platform::QtUserInterface ui;
    app::CreateMainWindow(ui, [&ui](frmMain& main) { CopyBack::Open(main, ui); }, app::ProgramLifetime::Instance())
        .show();
    return application.exec();
}
