#include "search/cFindFiles.h"

#include "platform/Drives.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "search/Failure.h"
#include "search/PatternList.h"

namespace {

constexpr unsigned kFailCriticalErrors = 1;
constexpr const char* kForbiddenNameCharacters = "*|><?:/\\";
constexpr const char* kForbiddenNameText =
    "El nombre de archivo no puede contener ninguno de estos caracteres : / \\ * ? : | < > ";
constexpr const char* kForbiddenNameTitle = "Error en nombre de archivo";

} // namespace

std::shared_ptr<cFindFiles> cFindFiles::Create(platform::UserInterface& ui, platform::Desktop* desktop) {
    return std::shared_ptr<cFindFiles>(new cFindFiles(ui, desktop));
}

cFindFiles::cFindFiles(platform::UserInterface& ui, platform::Desktop* desktop) : ui_(ui), desktop_(desktop) {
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

void cFindFiles::Find(const std::string& sDirPath, const std::string& sPattern,
                      const std::string& sFileName, std::int32_t lFindOption) {
    // An owner may let go of the engine from a handler; the search still needs it to the end.
    const std::shared_ptr<cFindFiles> keepAlive = shared_from_this();

    if (sFileName.find_first_of(kForbiddenNameCharacters) != std::string::npos) {
        ui_.ShowMessage(kForbiddenNameText, platform::MessageIcon::Error, std::string(kForbiddenNameTitle));
        RaiseEndSearch();
        return;
    }

    try {
        mFilesCount = 0;
        mDirCount = 0;
        mTotalSize = 0;
        mStopSearch = false;
        mFileName = sFileName;
        mLowerFileName = platform::LowerCase(sFileName);
        mFindOption = lFindOption;
        mColFiles = std::make_shared<StringList>();

        mPatterns = PreparePatternList(sPattern);
        mLowerPatterns.clear();
        for (const std::string& pattern : *mPatterns) mLowerPatterns.push_back(platform::LowerCase(pattern));

        RaiseInitSearch();

        if (!sDirPath.empty()) SearchFolder(sDirPath, std::nullopt);
        else SearchEveryDrive();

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
}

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
