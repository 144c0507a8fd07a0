/*
 * Refuses to start without a graphical display, then builds the windowed program and the services
 * that the main window needs. It creates the main window, whose backup dialog is CopyBack, hands
 * it to the program lifetime, shows it and runs the program until it ends.
 */
#include "app/ApplicationInfo.h"
#include "app/ProgramLifetime.h"
#include "app/frmMain.h"
#include "app/CopyBack.h"
#include "platform/WindowSystem.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (!platform::DisplayAvailable()) {
        std::fprintf(stderr,
                     "Barrelo necesita una pantalla gráfica y no encuentra ninguna "
                     "(DISPLAY y WAYLAND_DISPLAY están vacías).\n"
                     "Barrelo needs a graphical display and found none.\n");
        return 1;
    }
    platform::WindowedProgram program(argc, argv, {app::kApplicationName, app::kApplicationVersion, "barrelo.png"});
    app::ProgramLifetime lifetime(program.Windows());
    const app::WindowServices services{program.Windows(), program.Ui(), &program.FileDesktop(), lifetime};
    std::shared_ptr<frmMain> window = frmMain::Create(services, [](frmMain& main) { CopyBack::Open(main); });
    // The lifetime takes its hold here, before the reset below drops this pointer.
    lifetime.Keep(window);
    window->Show();
    window.reset(); // the lifetime keeps it, until it is closed
    return program.Run();
}
