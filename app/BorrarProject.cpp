// The cleanup as the main window runs it: the decisions are CleanUpProject's; this fills the list.

#include "app/frmMain.h"
#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/FileUse.h"
#include "search/Failure.h"

void frmMain::BorrarProject(const std::optional<platform::BackupRecord>& copied) {
    IgnoreFailure([&] { lstResto->Clear(); });
    lastCleanup_ = CleanupAccount{};
    IgnoreFailure([&] {
        if (!cFind) return;
        const CleanupChoices choices{bBorrarAsociados, CheckRutaResto->Value() == platform::CheckValue::Checked};
        platform::CleanupFolder folder(searchedFolder_);
        // A folder that could not be identified when the search started held nothing to delete.
        folder.RequireIdentity(searchedIdentity_.value_or(platform::FileIdentity{}));
        if (copied) folder.RequireBackupCopies(*copied);
        // The in-use test asks the folder that also does the deleting, which has looked at the
        // machine's processes once for the whole cleanup.
        cleanupFolder_ = &folder;
        struct CleanupEnds {
            platform::CleanupFolder*& current;
            ~CleanupEnds() { current = nullptr; }
        } cleanupEnds{cleanupFolder_};
        lastCleanup_ = CleanUpProject(*cFind->ColFiles(), choices, folder,
                                      [this](const std::string& path) { return ArchivoEnUso(path); });
        lstResto->Add(lastCleanup_.remaining);
    });
    bSinArchivos = false;
}

bool frmMain::ArchivoEnUso(const std::string& path) const {
    return cleanupFolder_ != nullptr ? cleanupFolder_->IsInUse(path) : platform::IsFileInUse(path);
}
