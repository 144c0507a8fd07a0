#include "app/frmMain.h"

#include "platform/CleanupFolder.h"

#include "app/ControlTable.h"
#include "app/DisplayText.h"
#include "app/MainWindowLayout.h"
#include "app/Twips.h"
#include "platform/Drives.h"
#include "search/Failure.h"
#include "search/PathNames.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

constexpr unsigned kNoFaultDialogs = 2;
constexpr const char* kBasePatterns = "*.wav;*.h2;*.hdp;*.cue";
constexpr const char* kBrowseTitle = "Seleccionar carpeta o una unidad";
constexpr const char* kNoFolderWarning = "Selecciona la Unidad y Carpeta del Proyecto";
constexpr const char* kRunningCount = " Archivos de Proyecto encontrados";
constexpr const char* kFinalCount = " archivos encontrados";
constexpr std::int32_t kNameContains = 1;

using app::ToPath;
using app::ToText;

} // namespace

frmMain::frmMain(platform::UserInterface& ui, BackupDialogOpener openBackupDialog)
    : ui_(ui), openBackupDialog_(std::move(openBackupDialog)) {
    Form_Initialize();
    Form_Load();
}

frmMain::~frmMain() {
    if (cFind) Form_Unload();
}

platform::WindowHandle frmMain::Handle() { return static_cast<platform::WindowHandle>(winId()); }

void frmMain::Form_Initialize() {
    // No counterpart is needed for the common controls' start-up call: the toolkit does it.
    platform::SetErrorMode(kNoFaultDialogs);

    setObjectName("frmMain");
    setWindowTitle(QString::fromUtf8(app::kMainWindowCaption));
    // A fixed tool window: thin title bar, no resizing, no minimise or maximise, not in the taskbar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(app::Pixels(app::kMainClientWidthTwips), app::Pixels(app::kMainClientHeightTwips));
    app::UseDesignFont(*this);
    background_ = QPixmap(app::kMainBackgroundPicture);

    const app::ControlMap controls = app::CreateControls(*this, app::MainWindowControls());
    using app::ControlNamed;
    txtPath = ControlNamed<QLineEdit>(controls, "txtPath");
    lstResult = ControlNamed<QListWidget>(controls, "lstResult");
    lstResto = ControlNamed<QListWidget>(controls, "lstResto");
    chkSearchSubDir = ControlNamed<app::CheckBox>(controls, "chkSearchSubDir");
    chkAsociados = ControlNamed<app::CheckBox>(controls, "chkAsociados");
    CheckRutaResult = ControlNamed<app::CheckBox>(controls, "CheckRutaResult");
    CheckRutaResto = ControlNamed<app::CheckBox>(controls, "CheckRutaResto");
    for (std::size_t i = 0; i < chkTipos.size(); ++i)
        chkTipos[i] = ControlNamed<app::CheckBox>(controls, "chkTipos(" + std::to_string(i) + ")");
    Frame1 = {ControlNamed<QGroupBox>(controls, "Frame1(0)"), ControlNamed<QGroupBox>(controls, "Frame1(1)")};
    cmdBrowserFolder = ControlNamed<QPushButton>(controls, "cmdBrowserFolder");
    cmdStop = ControlNamed<QPushButton>(controls, "cmdStop");
    cmdNuevaBusqueda = ControlNamed<QPushButton>(controls, "cmdNuevaBusqueda");
    cmdBorrado = ControlNamed<QPushButton>(controls, "cmdBorrado");
    cmdSalir = ControlNamed<QPushButton>(controls, "cmdSalir");

    connect(cmdBrowserFolder, &QPushButton::clicked, this, &frmMain::cmdBrowserFolder_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmMain::cmdStop_Click);
    connect(cmdNuevaBusqueda, &QPushButton::clicked, this, &frmMain::cmdNuevaBusqueda_Click);
    connect(cmdBorrado, &QPushButton::clicked, this, &frmMain::cmdBorrado_Click);
    connect(cmdSalir, &QPushButton::clicked, this, &frmMain::cmdSalir_Click);
    connect(chkSearchSubDir, &app::CheckBox::ValueChanged, this, &frmMain::chkSearchSubDir_Click);
    connect(chkAsociados, &app::CheckBox::ValueChanged, this, &frmMain::chkAsociados_Click);
}

void frmMain::Form_Load() {
    cFind = cFindFiles::Create(ui_, &desktop_);
    cFind->Connect(this);
    cFind->SetSearchSubDirs(chkSearchSubDir->Value() != app::CheckValue::Unchecked);
    bSinArchivos = true;
    bBorrarAsociados = false;
}

void frmMain::Form_Unload() {
    // A search still running has nobody left to report to: it ends at the next folder.
    if (Searching()) cFind->StopSearch();
    cFind->Connect(nullptr);
    cFind.reset();
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (Searching() && testAttribute(Qt::WA_DeleteOnClose)) {
        // The search still runs on this window's handlers, below the pumped message that closes
        // it: the window goes once the search has returned (SearchUnwound), not from this pump.
        setAttribute(Qt::WA_DeleteOnClose, false);
        deleteAfterSearch_ = true;
    }
    if (cFind) Form_Unload();
    event->accept();
}

void frmMain::SearchUnwound() {
    --searchDepth_;
    if (!Searching() && deleteAfterSearch_) deleteLater();
}

void frmMain::paintEvent(QPaintEvent*) {
    // The picture is drawn unscaled from the corner; only what no control covers shows.
    QPainter(this).drawPixmap(0, 0, background_);
}

void frmMain::cmdBrowserFolder_Click() {
    // A search started inside a running one would take over ColFiles and the searched folder
    // while the outer one still adds to them.
    if (Searching()) return;
    IgnoreFailure([&] { txtPath->setText(ToText(cFind->BrowseForFolder(Handle(), kBrowseTitle))); });
    IgnoreFailure([&] { lstResult->clear(); });
    IgnoreFailure([&] { lstResto->clear(); });
    IgnoreFailure([&] { BuscarProyecto(); });
}

void frmMain::BuscarProyecto() {
    sPatron = kBasePatterns;
    for (app::CheckBox* box : chkTipos)
        if (box->Value() == app::CheckValue::Checked) sPatron += box->property("Tag").toString().toStdString();

    if (txtPath->text().isEmpty()) {
        ui_.ShowMessage(kNoFolderWarning, platform::MessageIcon::Warning, std::nullopt);
        return;
    }

    CheckRutaResult->setEnabled(false);
    CheckRutaResto->setEnabled(false);

    // The window may be closed from a pumped message while the search runs: the engine stays
    // alive until Find returns, and the window until the search has unwound.
    const std::shared_ptr<cFindFiles> engine = cFind;
    ++searchDepth_;
    struct SearchEnds {
        frmMain& window;
        ~SearchEnds() { window.SearchUnwound(); }
    } searchEnds{*this};
    searchedFolder_ = ToPath(txtPath->text());
    searchedIdentity_ = platform::IdentityOf(searchedFolder_);
    emit SearchStarting();
    engine->Find(searchedFolder_, sPatron, "", kNameContains);
}

void frmMain::cFind_InitSearch() {
    ui_.SetMousePointer(Handle(), platform::MousePointer::Hourglass);
    lstResult->clear();
    cmdStop->setEnabled(true);
}

void frmMain::cFind_GetFile(const std::string&) {
    Frame1[1]->setTitle(QString::number(cFind->FilesCount()) + kRunningCount);
    if (cFind->FilesCount() > 0) bSinArchivos = false;
}

void frmMain::cFind_EndSearch() {
    const bool namesOnly = CheckRutaResult->Value() == app::CheckValue::Checked;
    QStringList entries;
    for (std::string_view path : *cFind->ColFiles()) {
        const std::string name = NombreArchivo(std::string(path));
        entries.append(namesOnly ? ToText(name) : ToText(path));
    }
    lstResult->addItems(entries);
    ui_.SetMousePointer(Handle(), platform::MousePointer::Default);
    Frame1[1]->setTitle(QString::number(cFind->FilesCount()) + kFinalCount);
    cmdStop->setEnabled(false);
}

std::string frmMain::NombreArchivo(const std::string& path) const { return FileTitle(path); }

void frmMain::cmdStop_Click() { cFind->StopSearch(); }

void frmMain::chkSearchSubDir_Click() {
    cFind->SetSearchSubDirs(chkSearchSubDir->Value() != app::CheckValue::Unchecked);
}

void frmMain::chkAsociados_Click() { bBorrarAsociados = chkAsociados->Value() != app::CheckValue::Unchecked; }

void frmMain::cmdNuevaBusqueda_Click() {
    txtPath->setText("");
    chkSearchSubDir->SetValue(app::CheckValue::Checked);
    chkAsociados->SetValue(app::CheckValue::Unchecked);
    for (app::CheckBox* box : chkTipos) box->SetValue(app::CheckValue::Unchecked);
    lstResult->clear();
    CheckRutaResult->SetValue(app::CheckValue::Unchecked);
    lstResto->clear();
    CheckRutaResto->SetValue(app::CheckValue::Unchecked);
    bSinArchivos = true;
    bBorrarAsociados = false;
}

void frmMain::cmdBorrado_Click() {
    // Nothing to delete yet; and while a search runs its list is still partial.
    if (bSinArchivos || Searching()) return;
    IgnoreFailure([&] {
        if (openBackupDialog_) openBackupDialog_(*this);
    });
}

void frmMain::cmdSalir_Click() { close(); }
