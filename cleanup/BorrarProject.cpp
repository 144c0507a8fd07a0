// The cleanup as the main window runs it: the decisions are CleanUpProject's; this fills the list.

#include "app/DisplayText.h"
#include "app/frmMain.h"
#include "cleanup/ProjectCleanup.h"
#include "platform/FileUse.h"
#include "search/Failure.h"

#include <QListWidget>

void frmMain::BorrarProject() {
    IgnoreFailure([&] { lstResto->clear(); });
    IgnoreFailure([&] {
        if (!cFind) return;
        const CleanupChoices choices{bBorrarAsociados, CheckRutaResto->Value() == app::CheckValue::Checked};
        const std::vector<std::string> remaining =
            CleanUpProject(*cFind->ColFiles(), choices, [this](const std::string& path) { return ArchivoEnUso(path); });
        for (const std::string& entry : remaining) lstResto->addItem(app::ToText(entry));
    });
    bSinArchivos = false;
}

bool frmMain::ArchivoEnUso(const std::string& path) const { return platform::IsFileInUse(path); }
