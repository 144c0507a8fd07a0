#include "app/frmMain.h"

#include "app/MainWindowLayout.h"
#include "platform/Drives.h"
#include "platform/WindowSystem.h"
#include "search/Failure.h"
#include "search/PathNames.h"

namespace {

constexpr unsigned kNoFaultDialogs = 2;
constexpr const char* kBasePatterns = "*.wav;*.h2;*.hdp;*.cue";
constexpr const char* kBrowseTitle = "Seleccionar carpeta o una unidad";
constexpr const char* kNoFolderWarning = "Selecciona la Unidad y Carpeta del Proyecto";
constexpr const char* kRunningCount = " Archivos de Proyecto encontrados";
constexpr const char* kFinalCount = " archivos encontrados";
constexpr std::int32_t kNameContains = 1;

using platform::CheckValue;

} // namespace

std::shared_ptr<frmMain> frmMain::Create(const app::WindowServices& services, BackupDialogOpener openBackupDialog) {
    return std::make_shared<frmMain>(Private(), services, std::move(openBackupDialog));
}

frmMain::frmMain(Private, const app::WindowServices& services, BackupDialogOpener openBackupDialog)
    : services_(services), openBackupDialog_(std::move(openBackupDialog)) {
    Form_Initialize();
    Form_Load();
}

frmMain::~frmMain() {
    if (cFind) Form_Unload();
}

void frmMain::Show() { window_->Show(); }

void frmMain::Form_Initialize() {
    // No counterpart is needed for the common controls' start-up call: the toolkit does it.
    platform::SetErrorMode(kNoFaultDialogs);

    window_ = services_.windows.CreateWindow(app::MainWindowDesign());
    platform::Window& form = *window_;
    using platform::ControlOf;
    txtPath = &ControlOf<platform::TextBox>(form, "txtPath");
    lstResult = &ControlOf<platform::ListBox>(form, "lstResult");
    lstResto = &ControlOf<platform::ListBox>(form, "lstResto");
    chkSearchSubDir = &ControlOf<platform::CheckBox>(form, "chkSearchSubDir");
    chkAsociados = &ControlOf<platform::CheckBox>(form, "chkAsociados");
    CheckRutaResult = &ControlOf<platform::CheckBox>(form, "CheckRutaResult");
    CheckRutaResto = &ControlOf<platform::CheckBox>(form, "CheckRutaResto");
    for (std::size_t i = 0; i < chkTipos.size(); ++i)
        chkTipos[i] = &ControlOf<platform::CheckBox>(form, "chkTipos(" + std::to_string(i) + ")");
    Frame1 = {&ControlOf<platform::Frame>(form, "Frame1(0)"), &ControlOf<platform::Frame>(form, "Frame1(1)")};
    cmdBrowserFolder = &ControlOf<platform::Button>(form, "cmdBrowserFolder");
    cmdStop = &ControlOf<platform::Button>(form, "cmdStop");
    cmdNuevaBusqueda = &ControlOf<platform::Button>(form, "cmdNuevaBusqueda");
    cmdBorrado = &ControlOf<platform::Button>(form, "cmdBorrado");
    cmdSalir = &ControlOf<platform::Button>(form, "cmdSalir");

    cmdBrowserFolder->OnClick([this] { cmdBrowserFolder_Click(); });
    cmdStop->OnClick([this] { cmdStop_Click(); });
    cmdNuevaBusqueda->OnClick([this] { cmdNuevaBusqueda_Click(); });
    cmdBorrado->OnClick([this] { cmdBorrado_Click(); });
    cmdSalir->OnClick([this] { cmdSalir_Click(); });
    chkSearchSubDir->OnClick([this] { chkSearchSubDir_Click(); });
    chkAsociados->OnClick([this] { chkAsociados_Click(); });
    form.OnClose([this] { WindowClosed(); });
    form.WhenCloseAsked([this] { return !HeldForCleanup(); });
}

frmMain::CleanupHold::CleanupHold(frmMain& window) : window_(window) {
    if (window_.holds_++ > 0) return;
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             window_.cmdBrowserFolder, window_.cmdNuevaBusqueda, window_.cmdBorrado, window_.cmdSalir,
             window_.chkSearchSubDir, window_.chkAsociados}) {
        enabled_.emplace_back(control, control->Enabled());
        control->SetEnabled(false);
    }
}

frmMain::CleanupHold::~CleanupHold() {
    --window_.holds_;
    for (const auto& [control, enabled] : enabled_) IgnoreFailure([&] { control->SetEnabled(enabled); });
}

void frmMain::Form_Load() {
    cFind = cFindFiles::Create(services_.ui, services_.desktop);
    cFind->Connect(this);
    cFind->SetSearchSubDirs(chkSearchSubDir->Value() != CheckValue::Unchecked);
    bSinArchivos = true;
    bBorrarAsociados = false;
}

void frmMain::Form_Unload() {
    // A search still running has nobody left to report to: it ends at the next folder.
    if (Searching()) cFind->StopSearch();
    cFind->Connect(nullptr);
    cFind.reset();
}

void frmMain::WindowClosed() {
    if (cFind) Form_Unload();
    closed_ = true;
    // The search still runs on this window's handlers, below the pumped message that closed it:
    // the window goes once the search has returned (SearchUnwound), not from this pump.
    if (!Searching()) Finished();
}

void frmMain::SearchUnwound() {
    --searchDepth_;
    if (!Searching() && closed_) Finished();
}

void frmMain::WhenSearchForgotten(std::weak_ptr<const void> watcher, std::function<void()> handler) {
    std::erase_if(searchWatchers_, [](const auto& entry) { return entry.first.expired(); });
    searchWatchers_.emplace_back(std::move(watcher), std::move(handler));
}

void frmMain::cmdBrowserFolder_Click() {
    // A search started inside a running one would take over ColFiles and the searched folder
    // while the outer one still adds to them; one started during a cleanup's copy, the files that
    // the cleanup is about to delete from.
    if (Searching() || HeldForCleanup()) return;
    // Another program may close the window while the chooser is open: the engine lives until
    // the chooser returns, and a closed window searches nothing.
    const std::shared_ptr<cFindFiles> engine = cFind;
    // The chooser opens at the folder in the path box, for a choice near the last one.
    IgnoreFailure([&] { txtPath->SetText(engine->BrowseForFolder(Handle(), kBrowseTitle, txtPath->Text())); });
    if (closed_) return;
    IgnoreFailure([&] { lstResult->Clear(); });
    IgnoreFailure([&] { lstResto->Clear(); });
    IgnoreFailure([&] { BuscarProyecto(); });
}

void frmMain::ForgetSearch() {
    bSinArchivos = true;
    TellSearchWatchers();
}

void frmMain::TellSearchWatchers() {
    // The watchers may let go of themselves meanwhile; each is kept alive for its own call.
    const auto watchers = searchWatchers_;
    for (const auto& [watcher, handler] : watchers)
        if (const auto alive = watcher.lock()) handler();
}

void frmMain::BuscarProyecto() {
    sPatron = kBasePatterns;
    for (platform::CheckBox* box : chkTipos)
        if (box->Value() == CheckValue::Checked) sPatron += box->Tag();

    if (txtPath->Text().empty()) {
        // The lists were cleared for a search that will not run: what they showed is forgotten,
        // or "Borrar" would delete the files of a search that the window no longer shows.
        ForgetSearch();
        services_.ui.ShowMessage(kNoFolderWarning, platform::MessageIcon::Warning, std::nullopt);
        return;
    }

    CheckRutaResult->SetEnabled(false);
    CheckRutaResto->SetEnabled(false);

    // The window may be closed from a pumped message while the search runs: the engine stays
    // alive until Find returns, and the window until the search has unwound.
    const std::shared_ptr<cFindFiles> engine = cFind;
    ++searchDepth_;
    struct SearchEnds {
        frmMain& window;
        ~SearchEnds() { window.SearchUnwound(); }
    } searchEnds{*this};
    searchedFolder_ = txtPath->Text();
    searchedIdentity_ = platform::IdentityOf(searchedFolder_);
    TellSearchWatchers();
    // A cleanup killed midway (a crash, a power cut) leaves files under its private names, which
    // no pattern finds: they come back under their own names for this search to find. Those whose
    // names other files have taken since stay under the private names and are listed among the
    // files that remain in the project, where the user sees them.
    lastLeftovers_ = {};
    IgnoreFailure([&] {
        lastLeftovers_ = platform::PutBackLeftovers(searchedFolder_, engine->SearchSubDirs());
        if (!lastLeftovers_.stranded.empty()) lstResto->Add(lastLeftovers_.stranded);
    });
    engine->Find(searchedFolder_, sPatron, "", kNameContains);
}

void frmMain::cFind_InitSearch() {
    window_->SetMousePointer(platform::MousePointer::Hourglass);
    lstResult->Clear();
    cmdStop->SetEnabled(true);
}

void frmMain::cFind_GetFile(const std::string&) {
    Frame1[1]->SetCaption(std::to_string(cFind->FilesCount()) + kRunningCount);
    if (cFind->FilesCount() > 0) bSinArchivos = false;
}

void frmMain::cFind_EndSearch() {
    const bool namesOnly = CheckRutaResult->Value() == CheckValue::Checked;
    std::vector<std::string> entries;
    for (std::string_view path : *cFind->ColFiles()) {
        std::string name = NombreArchivo(std::string(path));
        entries.push_back(namesOnly ? std::move(name) : std::string(path));
    }
    lstResult->Add(entries);
    window_->SetMousePointer(platform::MousePointer::Default);
    Frame1[1]->SetCaption(std::to_string(cFind->FilesCount()) + kFinalCount);
    cmdStop->SetEnabled(false);
}

std::string frmMain::NombreArchivo(const std::string& path) const { return FileTitle(path); }

void frmMain::cmdStop_Click() { cFind->StopSearch(); }

void frmMain::chkSearchSubDir_Click() { cFind->SetSearchSubDirs(chkSearchSubDir->Value() != CheckValue::Unchecked); }

void frmMain::chkAsociados_Click() { bBorrarAsociados = chkAsociados->Value() != CheckValue::Unchecked; }

void frmMain::cmdNuevaBusqueda_Click() {
    if (HeldForCleanup()) return;
    txtPath->SetText("");
    chkSearchSubDir->SetValue(CheckValue::Checked);
    chkAsociados->SetValue(CheckValue::Unchecked);
    for (platform::CheckBox* box : chkTipos) box->SetValue(CheckValue::Unchecked);
    lstResult->Clear();
    CheckRutaResult->SetValue(CheckValue::Unchecked);
    lstResto->Clear();
    CheckRutaResto->SetValue(CheckValue::Unchecked);
    ForgetSearch();
    bBorrarAsociados = false;
}

void frmMain::cmdBorrado_Click() {
    // Nothing to delete yet; and while a search runs its list is still partial.
    if (bSinArchivos || Searching() || HeldForCleanup()) return;
    IgnoreFailure([&] {
        if (openBackupDialog_) openBackupDialog_(*this);
    });
}

void frmMain::cmdSalir_Click() { window_->Close(); }
