#include "app/CopyBack.h"

#include "app/frmMain.h"
#include "app/BackupDialogLayout.h"
#include "app/BackupTexts.h"
#include "app/BackupTiming.h"
#include "platform/CleanupFolder.h"
#include "platform/Clock.h"
#include "platform/FolderCopy.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "platform/WindowSystem.h"
#include "search/Failure.h"
#include "search/cFindFiles.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kSi = 0;
constexpr int kNo = 1;
constexpr int kCancelar = 2;
constexpr const char* kBackupSuffix = "_Back";
// How long the window system waits at most for its messages to be handled during the copy.
constexpr std::chrono::milliseconds kAnswerTime{30};

} // namespace

std::shared_ptr<CopyBack> CopyBack::Open(frmMain& main) {
    static std::weak_ptr<CopyBack> open;
    std::shared_ptr<CopyBack> dialog = open.lock();
    // A dialog closed from inside a handler lingers until the event loop lets go of it.
    if (!dialog || dialog->Closed()) {
        dialog = std::make_shared<CopyBack>(Private(), main);
        // The question was asked about the files of the last search: once it is forgotten, so is
        // the question.
        main.WhenSearchForgotten(dialog, [asking = dialog.get()] {
            if (asking->FrameA->Shown()) asking->window_->Close();
        });
        main.Services().lifetime.Keep(dialog);
        open = dialog;
    }
    dialog->window_->Show();
    return dialog;
}

CopyBack::CopyBack(Private, frmMain& main)
    : main_(main.weak_from_this()), windows_(main.Services().windows), ui_(main.Services().ui),
      window_(windows_.CreateWindow(app::BackupDialogDesign())),
      copier_([](const std::string& source, const std::string& destination, const platform::CopyProgressReport& report,
                 std::stop_token stop) { return platform::CopyFolder(source, destination, report, std::move(stop)); }) {
    platform::Window& form = *window_;
    using platform::ControlOf;
    Back = &ControlOf<platform::Frame>(form, "Back");
    FrameA = &ControlOf<platform::Frame>(form, "FrameA");
    for (int i = 0; i < 3; ++i) {
        cmdOpcion[i] = &ControlOf<platform::Button>(form, "cmdOpcion(" + std::to_string(i) + ")");
        cmdOpcion[i]->OnClick([this, i] { cmdOpcion_Click(i); });
    }
    cmdSalir = &ControlOf<platform::Button>(form, "cmdSalir");
    LabelFin = &ControlOf<platform::Label>(form, "LabelFin");
    LabelTotal = &ControlOf<platform::Label>(form, "LabelTotal");
    Label1 = {&ControlOf<platform::Label>(form, "Label1(0)"), &ControlOf<platform::Label>(form, "Label1(1)")};
    LabelTime = {&ControlOf<platform::Label>(form, "LabelTime(0)"), &ControlOf<platform::Label>(form, "LabelTime(1)")};
    cmdSalir->OnClick([this] { cmdSalir_Click(); });
    form.OnClose([this] { WindowClosed(); });
    form.WhenCloseAsked([this] { return MayClose(); });

    Form_Load();
}

void CopyBack::Form_Load() {
    VentanaEncima(window_->Handle(), true);
    cmdSalir->SetShown(false);
    Back->SetShown(true);
    Label1[0]->SetText(backup_texts::Question());
    Label1[0]->SetShown(true);
    Label1[1]->SetShown(false);
    window_->SetClientSize(app::kBackupClientWidthTwips, app::kBackupClientHeightTwips);
    LabelTime[0]->SetShown(false);
    LabelTime[1]->SetShown(false);
    LabelTotal->SetShown(false);
    LabelFin->SetShown(false);
}

// Brings the dialog's window `hWnd` to the front when `bEncima`; 1 when the handle is the dialog's,
// 0 for any other window, which it leaves alone. The window system places the window; the design
// centres it.
std::int32_t CopyBack::VentanaEncima(platform::WindowHandle hWnd, bool bEncima) {
    if (hWnd != window_->Handle()) return 0;
    if (bEncima) window_->BringToFront();
    return 1;
}

// The close box during the copy stops it, as soon as the file being copied is done; the dialog
// stays to say what became of it.
bool CopyBack::MayClose() {
    if (!copying_) return true;
    // Once the copy is over, its outcome is about to be shown: there is nothing left to stop.
    if (!copyStop_.stop_requested() && !copyEnded_) {
        copyStop_.request_stop();
        LabelFin->SetText(backup_texts::Stopping());
    }
    return false;
}

void CopyBack::WindowClosed() {
    closed_ = true;
    Finished();
}

void CopyBack::cmdOpcion_Click(int Index) {
    // A click that reached a button before the copy hid it.
    if (copying_) return;
    // While a search runs, the list that "SI" and "NO" would delete from is still being filled.
    if (Index != kCancelar) {
        const std::shared_ptr<frmMain> main = main_.lock();
        if (main && main->Searching()) return;
    }
    switch (Index) {
    case kSi: BackUpAndDelete(); break;
    case kNo: DeleteWithoutCopy(); break;
    case kCancelar: window_->Close(); break;
    default: break;
    }
}

void CopyBack::cmdSalir_Click() { window_->Close(); }

bool CopyBack::MainWindowGone() const {
    const std::shared_ptr<frmMain> main = main_.lock();
    return !main || !main->Engine();
}

void CopyBack::ShowMainWindowGone() {
    // Nothing to copy from, nothing to delete: the search went with the main window.
    Label1[1]->SetText(backup_texts::MainWindowGone());
    Label1[1]->SetShown(true);
}

bool CopyBack::RefusedFolder() {
    const std::shared_ptr<frmMain> main = main_.lock();
    const platform::FolderLimit limit = platform::CleanupLimitOf(main->SearchedFolder());
    if (limit == platform::FolderLimit::None) return false;
    Label1[1]->SetText(backup_texts::FolderRefused(limit));
    Label1[1]->SetShown(true);
    return true;
}

void CopyBack::BackUpAndDelete() {
    const bool gone = MainWindowGone();
    if (gone || RefusedFolder()) {
        FrameA->SetShown(false);
        if (gone) ShowMainWindowGone();
        cmdSalir->SetShown(true);
        return;
    }
    // The pumped messages of the copy may close either window: both live until it is over.
    const std::shared_ptr<CopyBack> self = shared_from_this();
    const std::shared_ptr<frmMain> main = main_.lock();
    LabelTime[0]->SetText(backup_texts::Start(windows_.TimeOfDay()));
    LabelTime[0]->SetShown(true);
    LabelFin->SetText(backup_texts::Copying());
    LabelFin->SetShown(true);
    FrameA->SetShown(false);
    bool made = false;
    {
        // Nothing in the main window may start a search or a deletion while the copy runs.
        const frmMain::CleanupHold hold(*main);
        made = CopiarProject();
    }
    ShowCopyResult(made);
    // A search forgotten during the copy is not there to delete from; a stop asked for is a stop
    // of the whole, even when the copy ended before it could heed it.
    if (!made || copyStop_.stop_requested() || MainWindowGone()) return;
    // A take written to during or after its copy is not what the backup holds: it stays.
    main->BorrarProject(copied_);
    ShowCleanupAccount(*main);
}

void CopyBack::ShowCopyResult(bool made) {
    std::string result;
    if (made && copyStop_.stop_requested()) {
        result = backup_texts::CopyEndedBeforeStop(sCarpetaBack);
    } else if (made) {
        result = backup_texts::BackupMade(sCarpetaBack);
    } else if (copyStopped_) {
        result = backup_texts::CopyStopped(leftInBackup_ > 0);
    } else if (shortOfRoom_) {
        const std::shared_ptr<frmMain> main = main_.lock();
        auto bytes = [&](std::uint64_t value) { return main->Engine()->GetFormatSize(static_cast<double>(value)); };
        result = backup_texts::NoRoom(bytes(shortOfRoom_->needed), bytes(shortOfRoom_->available));
    } else {
        result = backup_texts::BackupFailed(ShortFailure(), leftInBackup_ > 0);
    }
    Label1[1]->SetText(result);
    Label1[1]->SetShown(true);
    cmdSalir->SetShown(true);
    LabelTime[1]->SetText(backup_texts::End(windows_.TimeOfDay()));
    LabelTime[1]->SetShown(true);
    LabelTotal->SetText(backup_texts::Total(lTiempoTotal));
    LabelTotal->SetShown(true);
    // Without a complete backup, or once asked to stop, nothing is deleted: the files stay where
    // they are.
    if (!made || copyStop_.stop_requested()) LabelFin->SetText(backup_texts::NothingDeleted());
}

// The copy's failure with its path from the folder that holds the project, which the label has
// room for where a full path would be cut off.
std::string CopyBack::ShortFailure() const {
    const std::shared_ptr<frmMain> main = main_.lock();
    if (!main) return failure_;
    const std::string& project = main->SearchedFolder();
    const std::size_t separator = project.find_last_of(platform::kPathSeparator);
    if (separator == std::string::npos || separator == 0) return failure_;
    const std::string around = project.substr(0, separator + 1);
    return failure_.starts_with(around) && failure_.size() > around.size() ? failure_.substr(around.size()) : failure_;
}

bool CopyBack::CopiarProject() {
    bool made = false;
    failure_.clear();
    copyStopped_ = false;
    shortOfRoom_.reset();
    leftInBackup_ = 0;
    copied_ = platform::BackupRecord();
    IgnoreFailure([&] { window_->SetMousePointer(platform::MousePointer::Hourglass); });
    IgnoreFailure([&] { lInicio = WholeSeconds(platform::TickCount()); });
    const std::shared_ptr<frmMain> main = main_.lock();
    // The folder whose files the cleanup will delete: the one that the last search walked.
    const std::string source = main->SearchedFolder();
    IgnoreFailure([&] { sCarpetaBack = source + kBackupSuffix; });
    // The question and its buttons give way to the copying state before the copy begins.
    window_->PaintNow();
    progressShown_ = false;
    const std::shared_ptr<cFindFiles> engine = main->Engine();
    IgnoreFailure([&] {
        platform::CopyOutcome outcome = RunCopy(source, *engine);
        made = outcome.complete;
        failure_ = backup_texts::CopyFailureText(outcome.failure);
        copyStopped_ = outcome.stopped;
        shortOfRoom_ = outcome.shortOfRoom;
        leftInBackup_ = outcome.leftInBackup;
        copied_ = std::move(outcome.copied);
    });
    IgnoreFailure([&] { lTiempoTotal = WholeSeconds(platform::TickCount()) - lInicio; });
    IgnoreFailure([&] { window_->SetMousePointer(platform::MousePointer::Default); });
    if (!made && failure_.empty()) failure_ = "error inesperado";
    return made;
}

// The copy runs on a thread of its own, while this one keeps both windows answering the window
// system and paints the copy's progress, until the copy is over.
platform::CopyOutcome CopyBack::RunCopy(const std::string& source, const cFindFiles& engine) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<platform::CopyProgress> progress; // the latest not yet painted
        std::optional<platform::CopyOutcome> outcome;
    };
    const auto shared = std::make_shared<Shared>();
    copyStop_ = std::stop_source();
    copyEnded_ = false;
    copying_ = true;
    struct CopyEnds {
        bool& copying;
        ~CopyEnds() { copying = false; }
    } copyEnds{copying_};
    std::thread copying([shared, &ended = copyEnded_, copier = copier_, source, destination = sCarpetaBack,
                         stop = copyStop_.get_token()] {
        platform::CopyOutcome outcome;
        try {
            outcome = copier(
                source, destination,
                [&](const platform::CopyProgress& now) {
                    const std::lock_guard lock(shared->mutex);
                    shared->progress = now;
                },
                stop);
        } catch (...) {
            // An incomplete copy without a reason is said to have failed unexpectedly.
            outcome = platform::CopyOutcome();
        }
        ended = true;
        const std::lock_guard lock(shared->mutex);
        shared->outcome = std::move(outcome);
        shared->ended.notify_all();
    });
    for (bool over = false; !over;) {
        IgnoreFailure([&] { ui_.PumpMessages(); });
        std::optional<platform::CopyProgress> progress;
        {
            std::unique_lock lock(shared->mutex);
            over = shared->ended.wait_for(lock, kAnswerTime, [&] { return shared->outcome.has_value(); });
            progress = std::exchange(shared->progress, std::nullopt);
        }
        if (progress) IgnoreFailure([&] { ShowProgress(*progress, engine, over); });
    }
    copying.join();
    return std::move(*shared->outcome);
}

void CopyBack::ShowProgress(const platform::CopyProgress& now, const cFindFiles& engine, bool last) {
    const auto time = std::chrono::steady_clock::now();
    if (!last && progressShown_ && time - progressPainted_ < progressInterval_) return;
    auto count = [&](std::uint64_t value) { return windows_.FormatCount(value); };
    auto bytes = [&](std::uint64_t value) { return engine.GetFormatSize(static_cast<double>(value)); };
    LabelTotal->SetText(backup_texts::Progress(count(now.filesDone), count(now.filesTotal), bytes(now.bytesDone),
                                               bytes(now.bytesTotal)));
    LabelTotal->SetShown(true);
    window_->PaintNow();
    progressShown_ = true;
    progressPainted_ = time;
}

void CopyBack::DeleteWithoutCopy() {
    for (platform::Button* button : cmdOpcion) button->SetEnabled(false);
    FrameA->SetShown(false);
    if (MainWindowGone()) return ShowMainWindowGone();
    if (RefusedFolder()) return;
    const std::shared_ptr<frmMain> main = main_.lock();
    main->BorrarProject();
    ShowCleanupAccount(*main);
}

// The user learns what was deleted and how much room it freed, and why any unused file is still
// there: a cleanup that kept files must not read as one that deleted them all.
void CopyBack::ShowCleanupAccount(const frmMain& main) {
    const CleanupAccount& account = main.LastCleanup();
    auto count = [&](std::uint64_t value) { return windows_.FormatCount(value); };
    const std::string bytes = main.Engine()->GetFormatSize(static_cast<double>(account.bytesFreed));
    const std::uint64_t remaining = account.filesInUse + account.KeptUnusedTotal();
    LabelFin->SetText(backup_texts::CleanupDone(account.EveryUnusedFileDeleted(), count(account.deletedFiles), bytes,
                                                count(remaining)));
    LabelFin->SetShown(true);

    std::string why;
    if (account.limit != platform::FolderLimit::None) {
        why = backup_texts::FolderRefused(account.limit);
    } else if (account.KeptUnusedTotal() > 0) {
        why = backup_texts::KeptUnusedHeading(count(account.KeptUnusedTotal()));
        for (platform::Removal reason : {platform::Removal::InUse, platform::Removal::Unjudgeable,
                                         platform::Removal::NotBackedUp, platform::Removal::Refused})
            if (account.KeptUnused(reason) > 0)
                why += "\n" + backup_texts::KeptUnusedReason(reason, count(account.KeptUnused(reason)));
    }
    if (!why.empty()) main.Services().ui.ShowMessage(why, platform::MessageIcon::Warning, std::nullopt);
}
