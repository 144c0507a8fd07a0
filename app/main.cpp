#include "app/Startup.h"

#include <QApplication>
#include <QWidget>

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

    QWidget window;
    window.setWindowTitle("Barrelo");
    window.show();
    return application.exec();
}
