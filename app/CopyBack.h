#pragma once

#include "app/ProgramLifetime.h"
#include "platform/BackupRecord.h"
#include "platform/Controls.h"
#include "platform/FolderCopy.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

class cFindFiles;
class frmMain;

namespace platform {
class UserInterface;
class WindowSystem;
} // namespace platform

// The backup-and-delete dialog: warns that deleted files are lost for good and offers to copy
// the project folder to a backup beside it first ("SI"), to delete without a copy ("NO"), or to
// cancel. A window of its own, without an owner and not modal. It talks to its window only
// through the controls' interfaces, whatever toolkit built them.
class CopyBack : public app::WindowController, public std::enable_shared_from_this<CopyBack> {
    struct Private {
        explicit Private() = default;
    };

public:
    // Shows the dialog for the main window: a new one when none is open (loaded afresh after it
    // was closed), else the open one in whatever state it is. The program keeps it until it is
    // closed.
    static std::shared_ptr<CopyBack> Open(frmMain& main);

    CopyBack(Private, frmMain& main);
    CopyBack(const CopyBack&) = delete;
    CopyBack& operator=(const CopyBack&) = delete;

    const std::string& CarpetaBack() const { return sCarpetaBack; }
    std::int32_t Inicio() const { return lInicio; }
    std::int32_t TiempoTotal() const { return lTiempoTotal; }
    platform::Window& Form() { return *window_; }
    bool Closed() const { return closed_; }

    // How often the copy's progress is painted at most; tests ask for every step.
    void SetProgressInterval(std::chrono::milliseconds interval) { progressInterval_ = interval; }

    // What copies the project to its backup, on a thread of its own; tests slow it down.
    using FolderCopier =
        std::function<platform::CopyOutcome(const std::string& source, const std::string& destination,
                                            const platform::CopyProgressReport& report, std::stop_token stop)>;
    void CopyWith(FolderCopier copier) { copier_ = std::move(copier); }
    bool Copying() const { return copying_; }

private:
    void Form_Load();
    void cmdOpcion_Click(int Index);
    void cmdSalir_Click();
    // Copies the searched folder to sCarpetaBack; true when every file was copied.
    bool CopiarProject();
    platform::CopyOutcome RunCopy(const std::string& source, const cFindFiles& engine);
    bool MayClose();
    void ShowCopyResult(bool made);
    std::string ShortFailure() const;
    std::int32_t VentanaEncima(platform::WindowHandle hWnd, bool bEncima);

    void WindowClosed();
    bool MainWindowGone() const;
    void ShowMainWindowGone();
    // True, and says why, when nothing may be deleted in the searched folder: then neither a copy
    // is made nor anything deleted.
    bool RefusedFolder();
    void BackUpAndDelete();
    void DeleteWithoutCopy();
    void ShowCleanupAccount(const frmMain& main);
    // The copy's latest figures, at most every progress interval, and the last ones always.
    void ShowProgress(const platform::CopyProgress& now, const cFindFiles& engine, bool last);

    std::weak_ptr<frmMain> main_;
    platform::WindowSystem& windows_;
    platform::UserInterface& ui_;
    std::unique_ptr<platform::Window> window_;
    bool closed_ = false;
    FolderCopier copier_;
    bool copying_ = false;
    std::atomic<bool> copyEnded_{false}; // set by the copying thread as it ends
    std::stop_source copyStop_;          // the close box's request to stop the copy
    std::string failure_;                // why the last copy is incomplete
    bool copyStopped_ = false;
    std::optional<platform::BackupRoom> shortOfRoom_;
    std::uint64_t leftInBackup_ = 0; // of what the last copy wrote, the files that it could not take away
    platform::BackupRecord copied_;  // the files that the last copy holds faithfully
    std::chrono::milliseconds progressInterval_{200};
    std::chrono::steady_clock::time_point progressPainted_;
    bool progressShown_ = false;

    std::string sCarpetaBack;
    std::int32_t lInicio = 0;
    std::int32_t lTiempoTotal = 0;

    platform::Frame* Back = nullptr;
    platform::Frame* FrameA = nullptr;
    std::array<platform::Button*, 3> cmdOpcion{};
    platform::Button* cmdSalir = nullptr;
    platform::Label* LabelFin = nullptr;
    platform::Label* LabelTotal = nullptr;
    std::array<platform::Label*, 2> Label1{};
    std::array<platform::Label*, 2> LabelTime{};
};
