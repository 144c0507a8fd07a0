#pragma once

#include "app/CheckBox.h"
#include "platform/CleanupFolder.h"
#include "platform/UserInterface.h"
#include "platform/qt/QtDesktop.h"
#include "search/cFindFiles.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;


// The main window: the user's choices, the search that fills the list of project files, the
// results, reset and exit. It owns the one search engine, cFind, from load to unload.
class frmMain : public QWidget, public cFindFilesEvents {
    Q_OBJECT
public:
    // Shows the backup-and-delete dialog for this window; the program's start-up supplies it.
    using BackupDialogOpener = std::function<void(frmMain&)>;

    explicit frmMain(platform::UserInterface& ui, BackupDialogOpener openBackupDialog = {});
    ~frmMain() override;

    // Deletes every file of the last search that no program holds open, and lists in lstResto
    // the files that remain in the project. After a backup copy into `backupFolder`, a file that
    // changed since it was copied is kept.
    void BorrarProject(const std::optional<std::string>& backupFolder = std::nullopt);
    // True when the file counts as used by the project: another program holds it open, or it
    // cannot be opened for writing.
    bool ArchivoEnUso(const std::string& path) const;

    // The display name of a path: its last component as the file-title service gives it.
    std::string NombreArchivo(const std::string& path) const;

    // The state that the handlers keep, for the cleanup and the backup dialog.
    std::shared_ptr<cFindFiles> Engine() const { return cFind; }
    bool SinArchivos() const { return bSinArchivos; }
    bool BorrarAsociados() const { return bBorrarAsociados; }
    const std::string& Patron() const { return sPatron; }
    bool Searching() const { return searchDepth_ > 0; }
    // The folder of the last search started: the one whose files ColFiles holds.
    const std::string& SearchedFolder() const { return searchedFolder_; }
    platform::WindowHandle Handle();

    // The engine's events, as cFind raises them.
    void InitSearch() override { cFind_InitSearch(); }
    void GetFile(const std::string& sFileName) override { cFind_GetFile(sFileName); }
    void EndSearch() override { cFind_EndSearch(); }

signals:
    // A new search is about to fill ColFiles: a choice made for the last one no longer holds.
    void SearchStarting();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Initialize();
    void Form_Load();
    void Form_Unload();

    void cmdBrowserFolder_Click();
    void BuscarProyecto();
    void cmdStop_Click();
    void chkSearchSubDir_Click();
    void chkAsociados_Click();
    void cmdNuevaBusqueda_Click();
    void cmdBorrado_Click();
    void cmdSalir_Click();

    // Called when a search started by BuscarProyecto has returned, also by a failure.
    void SearchUnwound();

    void cFind_InitSearch();
    void cFind_GetFile(const std::string& sFileName);
    void cFind_EndSearch();

    platform::UserInterface& ui_;
    BackupDialogOpener openBackupDialog_;
    platform::QtDesktop desktop_;
    QPixmap background_;

    std::shared_ptr<cFindFiles> cFind;
    std::string sPatron;
    bool bSinArchivos = true;
    bool bBorrarAsociados = false;
    std::string searchedFolder_;
    std::optional<platform::FolderIdentity> searchedIdentity_; // the folder found there when the search started
    int searchDepth_ = 0; // searches running, a search started from a pumped message included
    bool deleteAfterSearch_ = false; // closed during a search, to be deleted on close
    platform::CleanupFolder* cleanupFolder_ = nullptr; // while BorrarProject runs

    // The controls, by their names in the window's design.
    QLineEdit* txtPath = nullptr;
    QListWidget* lstResult = nullptr;
    QListWidget* lstResto = nullptr;
    app::CheckBox* chkSearchSubDir = nullptr;
    app::CheckBox* chkAsociados = nullptr;
    app::CheckBox* CheckRutaResult = nullptr;
    app::CheckBox* CheckRutaResto = nullptr;
    std::array<app::CheckBox*, 4> chkTipos{};
    std::array<QGroupBox*, 2> Frame1{};
    QPushButton* cmdBrowserFolder = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdNuevaBusqueda = nullptr;
    QPushButton* cmdBorrado = nullptr;
    QPushButton* cmdSalir = nullptr;
};
