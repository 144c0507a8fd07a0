#include "cleanup/CopyBack.h"

#include "app/ControlTable.h"
#include "app/DisplayText.h"
#include "app/ProgramLifetime.h"
#include "app/SpacedTextLabel.h"
#include "app/Twips.h"
#include "app/frmMain.h"
#include "cleanup/BackupDialogLayout.h"
#include "cleanup/BackupTexts.h"
#include "cleanup/BackupTiming.h"
#include "platform/Clock.h"
#include "platform/FolderCopy.h"
#include "search/Failure.h"
#include "search/cFindFiles.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTime>

namespace {

constexpr int kSi = 0;
constexpr int kNo = 1;
constexpr int kCancelar = 2;
constexpr const char* kBackupSuffix = "_Back";

QPointer<CopyBack>& OpenDialog() {
    static QPointer<CopyBack> dialog;
    return dialog;
}

using app::ToText;

// The time of day in the system's own format, without a time zone.
std::string TimeOfDay() {
    const QLocale system = QLocale::system();
    QString format = system.timeFormat(QLocale::LongFormat);
    // The zone with whatever encloses it: Spanish writes "H:mm:ss (t)".
    format.remove(QRegularExpression(QStringLiteral(R"(\s*\(?t+\)?)")));
    return system.toString(QTime::currentTime(), format.trimmed()).toStdString();
}

void SetAutoSizeText(QLabel* label, const std::string& text) {
    label->setText(ToText(text));
    label->adjustSize();
}

} // namespace

CopyBack* CopyBack::Open(frmMain& main, platform::UserInterface& ui) {
    QPointer<CopyBack>& dialog = OpenDialog();
    // A dialog closed from inside a handler lingers, hidden, until the event loop deletes it.
    if (dialog.isNull() || !dialog->isVisible()) {
        dialog = new CopyBack(main, ui);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        app::ProgramLifetime::Instance().Watch(*dialog);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

CopyBack::CopyBack(frmMain& main, platform::UserInterface& ui) : QWidget(nullptr), main_(&main), ui_(ui) {
    setObjectName("CopyBack");
    setWindowTitle(cleanup::kBackupCaption);
    // A fixed single border: title bar and close button, no resizing, no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    app::UseDesignFont(*this);

    const app::ControlMap controls = app::CreateControls(*this, cleanup::BackupDialogControls());
    using app::ControlNamed;
    Back = ControlNamed<QGroupBox>(controls, "Back");
    FrameA = ControlNamed<QGroupBox>(controls, "FrameA");
    for (int i = 0; i < 3; ++i) {
        cmdOpcion[i] = ControlNamed<QPushButton>(controls, "cmdOpcion(" + std::to_string(i) + ")");
        connect(cmdOpcion[i], &QPushButton::clicked, this, [this, i] { cmdOpcion_Click(i); });
    }
    cmdSalir = ControlNamed<QPushButton>(controls, "cmdSalir");
    LabelFin = ControlNamed<app::SpacedTextLabel>(controls, "LabelFin");
    LabelTotal = ControlNamed<QLabel>(controls, "LabelTotal");
    Label1 = {ControlNamed<app::SpacedTextLabel>(controls, "Label1(0)"),
              ControlNamed<app::SpacedTextLabel>(controls, "Label1(1)")};
    LabelTime = {ControlNamed<QLabel>(controls, "LabelTime(0)"), ControlNamed<QLabel>(controls, "LabelTime(1)")};
    connect(cmdSalir, &QPushButton::clicked, this, &CopyBack::cmdSalir_Click);
    // The question was asked about the files of the last search; a new one makes it void.
    connect(&main, &frmMain::SearchStarting, this, [this] {
        if (!FrameA->isHidden()) close();
    });

    Form_Load();
    // Centred on the screen, as designed.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

platform::WindowHandle CopyBack::Handle() { return static_cast<platform::WindowHandle>(winId()); }

void CopyBack::Form_Load() {
    VentanaEncima(Handle(), true);
    cmdSalir->hide();
    Back->show();
    Label1[0]->setText(ToText(backup_texts::Question()));
    Label1[0]->show();
    Label1[1]->hide();
    ApplyDesignSize();
    LabelTime[0]->hide();
    LabelTime[1]->hide();
    LabelTotal->hide();
    LabelFin->hide();
}

// Brings the dialog to the front. The window system places it; the design centres it.
std::int32_t CopyBack::VentanaEncima(platform::WindowHandle, bool bEncima) {
    raise();
    activateWindow();
    return bEncima ? 1 : 0;
}

void CopyBack::ApplyDesignSize() {
    // The design's outer size is its client area in the frame of the system it was drawn on.
    // Frames differ between window managers, and under X11 the frame is known only some time
    // after the window is shown; so the client area, where the controls sit, keeps its design
    // size, and the window manager draws its own frame around it.
    setFixedSize(app::Pixels(cleanup::kBackupClientWidthTwips), app::Pixels(cleanup::kBackupClientHeightTwips));
}

void CopyBack::cmdOpcion_Click(int Index) {
    // While a search runs, the list that "SI" and "NO" would delete from is still being filled.
    if (Index != kCancelar && !main_.isNull() && main_->Searching()) return;
    switch (Index) {
    case kSi: BackUpAndDelete(); break;
    case kNo: DeleteWithoutCopy(); break;
    case kCancelar: close(); break;
    default: break;
    }
}

void CopyBack::cmdSalir_Click() { close(); }

bool CopyBack::MainWindowGone() const { return main_.isNull() || !main_->Engine(); }

void CopyBack::ShowMainWindowGone() {
    // Nothing to copy from, nothing to delete: the search went with the main window.
    Label1[1]->setText(ToText(backup_texts::MainWindowGone()));
    Label1[1]->show();
}

void CopyBack::BackUpAndDelete() {
    if (MainWindowGone()) {
        FrameA->hide();
        ShowMainWindowGone();
        cmdSalir->show();
        return;
    }
    SetAutoSizeText(LabelTime[0], backup_texts::Start(TimeOfDay()));
    LabelTime[0]->show();
    LabelFin->setText(ToText(backup_texts::Copying()));
    LabelFin->show();
    FrameA->hide();
    const bool made = CopiarProject();
    Label1[1]->setText(ToText(made ? backup_texts::BackupMade(sCarpetaBack)
                                   : backup_texts::BackupFailed(sCarpetaBack, failure_)));
    Label1[1]->show();
    cmdSalir->show();
    SetAutoSizeText(LabelTime[1], backup_texts::End(TimeOfDay()));
    LabelTime[1]->show();
    SetAutoSizeText(LabelTotal, backup_texts::Total(lTiempoTotal));
    LabelTotal->show();
    if (!made) {
        // Without a complete backup nothing is deleted: the files stay where they are.
        LabelFin->setText(ToText(backup_texts::NothingDeleted()));
        return;
    }
    // A take written to after its copy was made is not what the backup holds: it stays.
    if (!main_.isNull()) main_->BorrarProject(sCarpetaBack);
    LabelFin->setText(ToText(backup_texts::Deleted()));
}

bool CopyBack::CopiarProject() {
    bool made = false;
    failure_.clear();
    IgnoreFailure([&] { ui_.SetMousePointer(Handle(), platform::MousePointer::Hourglass); });
    IgnoreFailure([&] { lInicio = WholeSeconds(platform::TickCount()); });
    // The folder whose files the cleanup will delete: the one that the last search walked.
    const std::string source = main_->SearchedFolder();
    IgnoreFailure([&] { sCarpetaBack = source + kBackupSuffix; });
    // The question and its buttons give way to the copying state before the copy holds the
    // thread; during the copy the progress is painted without a turn of the event loop.
    PaintNow();
    progressShown_ = false;
    const std::shared_ptr<cFindFiles> engine = main_->Engine();
    IgnoreFailure([&] {
        const platform::CopyOutcome outcome = platform::CopyFolder(
            source, sCarpetaBack, [&](const platform::CopyProgress& now) { ShowProgress(now, *engine); });
        made = outcome.complete;
        failure_ = outcome.failure;
    });
    IgnoreFailure([&] { lTiempoTotal = WholeSeconds(platform::TickCount()) - lInicio; });
    IgnoreFailure([&] { ui_.SetMousePointer(Handle(), platform::MousePointer::Default); });
    if (!made && failure_.empty()) failure_ = "error inesperado";
    return made;
}

// The dialog painted at once, from inside the click. Nothing else runs: neither window
// handles a click, a key or a timer until the copy is over, so no handler can start a search or
// a deletion in the middle of it.
void CopyBack::PaintNow() {
    // A control shown since the last turn of the event loop has only posted its wish to be
    // painted, and no posted event may be handled now: each is asked here instead.
    for (QWidget* control : findChildren<QWidget*>()) control->update();
    repaint();
}

void CopyBack::ShowProgress(const platform::CopyProgress& now, const cFindFiles& engine) {
    const auto time = std::chrono::steady_clock::now();
    if (progressShown_ && time - progressPainted_ < progressInterval_) return;
    const QLocale user = QLocale::system();
    auto count = [&](std::uint64_t value) { return user.toString(static_cast<qulonglong>(value)).toStdString(); };
    auto bytes = [&](std::uint64_t value) { return engine.GetFormatSize(static_cast<double>(value)); };
    SetAutoSizeText(LabelTotal, backup_texts::Progress(count(now.filesDone), count(now.filesTotal), bytes(now.bytesDone),
                                                       bytes(now.bytesTotal)));
    LabelTotal->show();
    PaintNow();
    progressShown_ = true;
    progressPainted_ = time;
}

void CopyBack::DeleteWithoutCopy() {
    for (QPushButton* button : cmdOpcion) button->setEnabled(false);
    FrameA->hide();
    if (MainWindowGone()) return ShowMainWindowGone();
    main_->BorrarProject();
}
