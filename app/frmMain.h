#pragma once

#include "app/ProgramLifetime.h"
#include "app/WindowServices.h"
#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/Controls.h"
#include "search/cFindFiles.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The main window: the user's choices, the search that fills the list of project files, the
// results, reset and exit. It owns the one search engine, cFind, from load to unload, and talks
// to its window only through the controls' interfaces, whatever toolkit built them.
class frmMain : public cFindFilesEvents, public app::WindowController, public std::enable_shared_from_this<frmMain> {
    struct Private {
        explicit Private() = default;
    };

public:
    // Shows the backup-and-delete dialog for this window; the program's start-up supplies it.
    using BackupDialogOpener = std::function<void(frmMain&)>;

    // The window, created and loaded, not yet shown.
    static std::shared_ptr<frmMain> Create(const app::WindowServices& services,
                                           BackupDialogOpener openBackupDialog = {});
    frmMain(Private, const app::WindowServices& services, BackupDialogOpener openBackupDialog);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    void Show();

    // Deletes every file of the last search that no program holds open, and lists in lstResto
    // the files that remain in the project. After a backup copy, `copied` is its record: a file
    // that it does not hold as copied faithfully, or that changed since, is kept.
    void BorrarProject(const std::optional<platform::BackupRecord>& copied = std::nullopt);
    // What the last BorrarProject did.
    const CleanupAccount& LastCleanup() const { return lastCleanup_; }
    // The files that the last search put back under their own names before it began, and those
    // it found under a cleanup's private name but could not put back.
    const platform::Leftovers& LastLeftovers() const { return lastLeftovers_; }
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
    platform::WindowHandle Handle() { return window_->Handle(); }
    platform::Window& Form() { return *window_; }
    const app::WindowServices& Services() const { return services_; }

    // Held while a cleanup copies the project, with both windows answering: the controls that
    // would start a search or a deletion, or change what the cleanup deletes, are inert, and the
    // window stays open.
    class CleanupHold {
    public:
        explicit CleanupHold(frmMain& window);
        ~CleanupHold();
        CleanupHold(const CleanupHold&) = delete;
        CleanupHold& operator=(const CleanupHold&) = delete;

    private:
        frmMain& window_;
        std::vector<std::pair<platform::Control*, bool>> enabled_; // each held control, as it was
    };
    bool HeldForCleanup() const { return holds_ > 0; }

    // Runs `handler` whenever the last search stops holding, and so a choice made for it: a new
    // search is about to fill ColFiles, or the lists that showed it were cleared; for as long as
    // `watcher` lives.
    void WhenSearchForgotten(std::weak_ptr<const void> watcher, std::function<void()> handler);

    // The engine's events, as cFind raises them.
    void InitSearch() override { cFind_InitSearch(); }
    void GetFile(const std::string& sFileName) override { cFind_GetFile(sFileName); }
    void EndSearch() override { cFind_EndSearch(); }

private:
    void Form_Initialize();
    void Form_Load();
    void Form_Unload();
    // The window was closed, by its close box or by "Salir".
    void WindowClosed();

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
    // The lists no longer show the last search: the delete button does what it does before any
    // search, and a choice made in the backup dialog for that search is void.
    void ForgetSearch();
    void TellSearchWatchers();

    void cFind_InitSearch();
    void cFind_GetFile(const std::string& sFileName);
    void cFind_EndSearch();

    app::WindowServices services_;
    BackupDialogOpener openBackupDialog_;
    std::unique_ptr<platform::Window> window_;
    std::vector<std::pair<std::weak_ptr<const void>, std::function<void()>>> searchWatchers_;

    std::shared_ptr<cFindFiles> cFind;
    std::string sPatron;
    bool bSinArchivos = true;
    bool bBorrarAsociados = false;
    std::string searchedFolder_;
    std::optional<platform::FileIdentity> searchedIdentity_; // the folder found there when the search started
    int searchDepth_ = 0; // searches running, a search started from a pumped message included
    int holds_ = 0;       // cleanups copying the project
    bool closed_ = false;
    platform::CleanupFolder* cleanupFolder_ = nullptr; // while BorrarProject runs
    CleanupAccount lastCleanup_;
    platform::Leftovers lastLeftovers_;

    // The controls, by their names in the window's design.
    platform::TextBox* txtPath = nullptr;
    platform::ListBox* lstResult = nullptr;
    platform::ListBox* lstResto = nullptr;
    platform::CheckBox* chkSearchSubDir = nullptr;
    platform::CheckBox* chkAsociados = nullptr;
    platform::CheckBox* CheckRutaResult = nullptr;
    platform::CheckBox* CheckRutaResto = nullptr;
    std::array<platform::CheckBox*, 4> chkTipos{};
    std::array<platform::Frame*, 2> Frame1{};
    platform::Button* cmdBrowserFolder = nullptr;
    platform::Button* cmdStop = nullptr;
    platform::Button* cmdNuevaBusqueda = nullptr;
    platform::Button* cmdBorrado = nullptr;
    platform::Button* cmdSalir = nullptr;
};
