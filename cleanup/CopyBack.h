#pragma once

#include "platform/UserInterface.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class cFindFiles;
class frmMain;

namespace app {
class SpacedTextLabel;
}
namespace platform {
struct CopyProgress;
}

// The backup-and-delete dialog: warns that deleted files are lost for good and offers to copy
// the project folder to a backup beside it first ("SI"), to delete without a copy ("NO"), or to
// cancel. A window of its own, without an owner and not modal.
class CopyBack : public QWidget {
    Q_OBJECT
public:
    // Shows the dialog for the main window: a new one when none is open (loaded afresh after it
    // was closed), else the open one in whatever state it is.
    static CopyBack* Open(frmMain& main, platform::UserInterface& ui);

    CopyBack(frmMain& main, platform::UserInterface& ui);

    const std::string& CarpetaBack() const { return sCarpetaBack; }
    std::int32_t Inicio() const { return lInicio; }
    std::int32_t TiempoTotal() const { return lTiempoTotal; }

    // How often the copy's progress is painted at most; tests ask for every step.
    void SetProgressInterval(std::chrono::milliseconds interval) { progressInterval_ = interval; }

private:
    void Form_Load();
    void cmdOpcion_Click(int Index);
    void cmdSalir_Click();
    // Copies the searched folder to sCarpetaBack; true when every file was copied.
    bool CopiarProject();
    std::int32_t VentanaEncima(platform::WindowHandle hWnd, bool bEncima);

    bool MainWindowGone() const;
    void ShowMainWindowGone();
    void BackUpAndDelete();
    void DeleteWithoutCopy();
    void ApplyDesignSize();
    void PaintNow();
    void ShowProgress(const platform::CopyProgress& now, const cFindFiles& engine);
    platform::WindowHandle Handle();

    QPointer<frmMain> main_;
    platform::UserInterface& ui_;
    std::string failure_; // why the last copy is incomplete
    std::chrono::milliseconds progressInterval_{200};
    std::chrono::steady_clock::time_point progressPainted_;
    bool progressShown_ = false;

    std::string sCarpetaBack;
    std::int32_t lInicio = 0;
    std::int32_t lTiempoTotal = 0;

    QGroupBox* Back = nullptr;
    QGroupBox* FrameA = nullptr;
    std::array<QPushButton*, 3> cmdOpcion{};
    QPushButton* cmdSalir = nullptr;
    app::SpacedTextLabel* LabelFin = nullptr;
    QLabel* LabelTotal = nullptr;
    std::array<app::SpacedTextLabel*, 2> Label1{};
    std::array<QLabel*, 2> LabelTime{};
};
