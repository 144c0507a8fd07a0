#include "search/cFindFiles.h"

#include "platform/Drives.h"
#include "platform/Paths.h"
#include "search/Failure.h"
#include "search/FileNameRule.h"
#include "search/FolderReadAhead.h"
#include "search/PatternList.h"
#include "search/ReadAheadSetting.h"

namespace {

constexpr unsigned kFailCriticalErrors = 1;
// Reads from the disk wait on the device, not on a processor: with several in flight the device
// serves them together. On a warm cache the readers soon have the whole way ahead read and rest.
constexpr int kReadAheadThreads = 8;
constexpr const char* kForbiddenNameCharacters = "*|><?:/\\";
constexpr const char* kForbiddenNameText =
    "El nombre de archivo no puede contener ninguno de estos caracteres : / \\ * ? : | < > ";
constexpr const char* kForbiddenNameTitle = "Error en nombre de archivo";

} // namespace

std::shared_ptr<cFindFiles> cFindFiles::Create(platform::UserInterface& ui, platform::Desktop* desktop) {
    return std::shared_ptr<cFindFiles>(new cFindFiles(ui, desktop));
}

cFindFiles::cFindFiles(platform::UserInterface& ui, platform::Desktop* desktop)
    : ui_(ui), desktop_(desktop), readAheadThreads_(kReadAheadThreads) {
    mColFiles = std::make_shared<StringList>();
    mColDrives = GetDrives();
    platform::SetErrorMode(kFailCriticalErrors);
}

cFindFiles::~cFindFiles() = default;

void cFindFiles::Connect(cFindFilesEvents* events) { events_ = events; }

std::shared_ptr<StringList> cFindFiles::GetDrives() const {
    auto drives = std::make_shared<StringList>();
    for (const std::string& root : platform::DriveRoots()) drives->Append(root);
    return drives;
}

void cFindFiles::Find(const std::string& sDirPath, const std::string& sPattern, const std::string& sFileName,
                      std::int32_t lFindOption) {
    // An owner may let go of the engine from a handler; the search still needs it to the end.
    const std::shared_ptr<cFindFiles> keepAlive = shared_from_this();

    if (sFileName.find_first_of(kForbiddenNameCharacters) != std::string::npos) {
        ui_.ShowMessage(kForbiddenNameText, platform::MessageIcon::Error, std::string(kForbiddenNameTitle));
        RaiseEndSearch();
        return;
    }

    try {
        // A search started inside a running one takes over its walk: what the outer walk had read
        // ahead was read for the outer search's patterns.
        if (readAhead_ != nullptr) readAhead_->Drop();
        mFilesCount = 0;
        mDirCount = 0;
        mTotalSize = 0;
        mStopSearch = false;
        mFileName = sFileName;
        mFindOption = lFindOption;
        mColFiles = std::make_shared<StringList>();

        mPatterns = PreparePatternList(sPattern);
        nameRule_ = std::make_shared<const FileNameRule>(*mPatterns, mFileName, mFindOption);

        RaiseInitSearch();

        if (!sDirPath.empty())
            SearchTree(sDirPath, std::nullopt);
        else
            SearchEveryDrive();

        ui_.PumpMessages();
        RaiseEndSearch();
        mStopSearch = false;
    } catch (...) {
        ShowFailure(ui_, DescribeCurrentFailure());
        RaiseEndSearch();
    }
}

void cFindFiles::StopSearch() {
    ui_.PumpMessages();
    mStopSearch = true;
    // No folder not yet entered is walked now: nothing more needs reading.
    if (readAhead_ != nullptr) readAhead_->Drop();
}

void SetReadAheadThreads(cFindFiles& engine, int threads) { engine.readAheadThreads_ = threads; }

std::shared_ptr<StringList> cFindFiles::ColExtensions() const {
    if (!mPatterns) return nullptr;
    auto extensions = std::make_shared<StringList>();
    for (const std::string& pattern : *mPatterns)
        if (!pattern.empty()) extensions->Append(pattern);
    return extensions;
}

void cFindFiles::RaiseInitSearch() {
    if (events_ != nullptr) events_->InitSearch();
}

void cFindFiles::RaiseGetFile(const std::string& path) {
    if (events_ != nullptr) events_->GetFile(path);
}

void cFindFiles::RaiseEndSearch() {
    if (events_ != nullptr) events_->EndSearch();
}
