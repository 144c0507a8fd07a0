// The folder walk of cFindFiles: one folder at a time, depth first, a folder's own files before
// anything inside its subfolders.

#include "search/cFindFiles.h"

#include "platform/FolderListing.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "search/ByteAmount.h"
#include "search/CheckedCount.h"
#include "search/Failure.h"
#include "search/PathNames.h"

#include <map>
#include <memory>

namespace {
constexpr std::int32_t kNameContains = 1;
}

void cFindFiles::SearchEveryDrive() {
    const std::shared_ptr<const StringList> drives = mColDrives;
    // Every drive's file system is known before the first is walked, so that one shown by two
    // drives is remembered from the first of them on, whichever of the two reaches a folder first.
    std::vector<std::optional<std::uint64_t>> volumes;
    std::map<std::uint64_t, int> drivesOnVolume;
    for (std::string_view root : *drives) {
        volumes.push_back(platform::VolumeOf(std::string(root)));
        if (volumes.back()) ++drivesOnVolume[*volumes.back()];
    }
    walkedFolders_.clear();

    auto volume = volumes.begin();
    for (std::string_view root : *drives) {
        ui_.PumpMessages();
        const std::string rootPath(root);
        // A drive that names no volume now (gone since the list was made, or an automount point
        // that is not mounted) has nothing to search; looking inside would mount it.
        const std::optional<std::uint64_t> rootVolume = *volume++;
        if (!rootVolume) continue;
        const DriveWalk drive{*rootVolume, drivesOnVolume[*rootVolume] > 1};
        if (drive.volumeShared) {
            const auto details = platform::DetailsOf(rootPath);
            if (!details || !FirstVisit(details->volume, details->fileId)) continue;
        }
        SearchFolder(rootPath, drive);
    }
}

bool cFindFiles::FirstVisit(std::uint64_t volume, std::uint64_t fileId) {
    // A folder whose id the system does not tell is never taken for another.
    return fileId == 0 || walkedFolders_.emplace(volume, fileId).second;
}

void cFindFiles::SearchFolder(std::string path, const std::optional<DriveWalk>& drive) {
    if (mStopSearch) return;
    try {
        // The pump runs the user's handlers; one that fails ends the walk of this folder only.
        ui_.PumpMessages();
        if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
        // The folder's listing is closed before descending, so deep trees keep no more folders open.
        const std::vector<std::string> subfolders = ReportFolderFiles(path, drive);
        for (const std::string& name : subfolders) SearchFolder(path + name + platform::kPathSeparator, drive);
    } catch (...) {
        // A failure inside one folder ends the walk of that folder quietly; its parent goes on.
    }
}

std::vector<std::string> cFindFiles::ReportFolderFiles(const std::string& path, const std::optional<DriveWalk>& drive) {
    // The folder is read once: the listing tells folders from files, so the subfolder pass and
    // the file pass share it. A single pattern is the exception: the system's listing applies it,
    // by the system's own rules, in a second listing for the files.
    platform::FolderListing listing(path);
    const std::string filePattern = mPatterns && mPatterns->size() == 1 ? mPatterns->front() : "*";
    std::unique_ptr<platform::FolderListing> matching;
    if (filePattern != "*" && filePattern != "*.*") matching = std::make_unique<platform::FolderListing>(path, filePattern);
    std::vector<std::string> subfolders;
    std::vector<platform::ListedEntry> files;
    const bool searchSubDirs = mSearchSubDirs;
    for (platform::ListedEntry entry; listing.Next(entry);) {
        if (entry.name == "." || entry.name == "..") continue;
        if (entry.kind == platform::EntryKind::File) {
            if (!matching) files.push_back(std::move(entry));
        } else if (entry.kind == platform::EntryKind::Folder && searchSubDirs) {
            // Like `rm --one-file-system`: a disk or a bind mount inside the chosen folder (a
            // sample library, say) is not part of the project, so it is neither searched nor cleaned.
            const auto details = listing.Details(entry);
            if (!details || details->mountPoint) continue;
            if (drive && details->volume != drive->volume) continue;
            if (drive && drive->volumeShared && !FirstVisit(details->volume, details->fileId)) continue;
            subfolders.push_back(entry.name);
            AddOne(mDirCount);
        }
        // A link to a folder is neither searched nor reported: it could lead the walk out of the
        // chosen folder or round a loop.
    }

    if (matching) {
        for (platform::ListedEntry entry; matching->Next(entry);)
            if (entry.kind == platform::EntryKind::File) files.push_back(std::move(entry));
    }
    const platform::FolderListing& fileListing = matching ? *matching : listing;

    for (const platform::ListedEntry& file : files) {
        // The options are read afresh for every entry: a handler may have changed them.
        if (!FitsPatterns(file.name) || !MatchFileName(file.name)) continue;
        const auto details = fileListing.Details(file);
        if (!details) continue; // gone since the folder was listed
        if (filters_.AnySet() && !filters_.Admits(*details)) continue;
        AddFoundFile(path + file.name, details->size);
    }
    return subfolders;
}

bool cFindFiles::FitsPatterns(const std::string& name) const {
    if (!mPatterns || mPatterns->empty()) return false;
    if (mPatterns->size() == 1) return true; // the listing has applied it
    const std::string extension = platform::LowerCase(ExtensionOf(name));
    for (const std::string& pattern : mLowerPatterns)
        if (pattern == extension) return true;
    return false;
}

// The listing has already told files from folders, so only the name is judged here.
bool cFindFiles::MatchFileName(const std::string& name) const {
    std::string base = platform::LowerCase(FileTitle(name));
    if (const auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);

    if (mFindOption == kNameContains) return !base.empty() && base.find(mLowerFileName) != std::string::npos;

    auto trimmed = [](std::string_view text) {
        const auto first = text.find_first_not_of(' ');
        if (first == std::string_view::npos) return std::string_view();
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    return trimmed(base) == trimmed(mLowerFileName);
}

void cFindFiles::AddFoundFile(const std::string& path, std::uint64_t size) {
    try {
        mTotalSize = (ByteAmount::FromDouble(mTotalSize) + ByteAmount::FromBytes(size)).ToDouble();
        AddOne(mFilesCount);
        RaiseGetFile(path);
        mColFiles->Append(path);
    } catch (...) {
        // A failure while one file is reported is shown; the search goes on with the next entry.
        ShowFailure(ui_, DescribeCurrentFailure());
        RaiseEndSearch();
    }
}
