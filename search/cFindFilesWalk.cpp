// The folder walk of cFindFiles: one folder at a time, depth first, a folder's own files before
// anything inside its subfolders.

#include "search/cFindFiles.h"

#include "platform/Drives.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"
#include "search/ByteAmount.h"
#include "search/CheckedCount.h"
#include "search/Failure.h"
#include "search/FileNameRule.h"
#include "search/FolderRead.h"
#include "search/FolderReadAhead.h"

#include <map>
#include <memory>
#include <utility>

void cFindFiles::SearchEveryDrive() {
    const std::shared_ptr<const StringList> drives = mColDrives;
    // Every drive's file system is known before the first is walked, so that one shown by two
    // drives is remembered from the first of them on, whichever of the two reaches a folder first.
    // A drive that does not answer now (a network share that no longer answers) is skipped, as
    // one without a medium.
    const std::vector<bool> answering = platform::DrivesAnswering({drives->begin(), drives->end()});
    std::vector<std::optional<std::uint64_t>> volumes;
    std::map<std::uint64_t, int> drivesOnVolume;
    std::size_t index = 0;
    for (std::string_view root : *drives) {
        volumes.push_back(answering[index++] ? platform::VolumeOf(std::string(root)) : std::nullopt);
        if (volumes.back()) ++drivesOnVolume[*volumes.back()];
    }
    walkedFolders_.clear();

    auto volume = volumes.begin();
    for (std::string_view root : *drives) {
        ui_.PumpMessages();
        const std::string rootPath(root);
        // A drive that names no volume now (gone since the list was made, or an automount point
        // that is not mounted) or that does not answer has nothing to search; looking inside
        // would mount it, or wait for it.
        const std::optional<std::uint64_t> rootVolume = *volume++;
        if (!rootVolume) continue;
        const DriveWalk drive{*rootVolume, drivesOnVolume[*rootVolume] > 1};
        if (drive.volumeShared) {
            const auto details = platform::DetailsOf(rootPath);
            if (!details || !FirstVisit(details->volume, details->fileId)) continue;
        }
        SearchTree(rootPath, drive);
    }
}

bool cFindFiles::FirstVisit(std::uint64_t volume, std::uint64_t fileId) {
    // A folder whose id the system does not tell is never taken for another.
    return fileId == 0 || walkedFolders_.emplace(volume, fileId).second;
}

void cFindFiles::SearchTree(const std::string& root, const std::optional<DriveWalk>& drive) {
    // Without subfolders there is one folder to read, and nothing to read ahead of the walk; after
    // a stop (from InitSearch, or before this drive) there is none.
    std::unique_ptr<FolderReadAhead> readAhead;
    if (mSearchSubDirs && !mStopSearch && readAheadThreads_ > 0) {
        readAhead =
            std::make_unique<FolderReadAhead>(root, FolderReadPlan{nameRule_, true},
                                              drive ? std::optional(drive->volume) : std::nullopt, readAheadThreads_);
    }
    FolderReadAhead* const outer = std::exchange(readAhead_, readAhead.get());
    try {
        SearchFolder(root, drive, {});
    } catch (...) {
        // Only the copy of `root` can fail here (no memory left); the read-ahead ends with this
        // function, and nothing may reach it afterwards.
        readAhead_ = outer;
        throw;
    }
    readAhead_ = outer;
}

void cFindFiles::SearchFolder(std::string path, const std::optional<DriveWalk>& drive,
                              const std::vector<std::uint32_t>& place) {
    if (mStopSearch) return;
    try {
        // The pump runs the user's handlers; one that fails ends the walk of this folder only.
        ui_.PumpMessages();
        if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
        const std::vector<Subfolder> subfolders = ReportFolderFiles(path, drive, place);
        std::vector<std::uint32_t> subfolderPlace = place;
        subfolderPlace.push_back(0);
        for (const Subfolder& subfolder : subfolders) {
            subfolderPlace.back() = subfolder.position;
            SearchFolder(path + subfolder.name + platform::kPathSeparator, drive, subfolderPlace);
        }
    } catch (...) {
        // A failure inside one folder ends the walk of that folder quietly; its parent goes on.
    }
}

FolderContents cFindFiles::ReadCurrentFolder(const std::string& path) const {
    return ReadFolder(path, FolderReadPlan{nameRule_, mSearchSubDirs});
}

std::vector<cFindFiles::Subfolder> cFindFiles::ReportFolderFiles(const std::string& path,
                                                                 const std::optional<DriveWalk>& drive,
                                                                 const std::vector<std::uint32_t>& place) {
    // The folder was read ahead, or is read now. Either way, what the walk reports is judged here,
    // by the options as they are now.
    std::optional<FolderContents> contents;
    if (readAhead_ != nullptr) contents = readAhead_->Take(place);
    if (!contents) contents = ReadCurrentFolder(path);

    std::vector<Subfolder> subfolders;
    if (mSearchSubDirs) {
        for (std::uint32_t position = 0; position < contents->subfolders.size(); ++position) {
            const ListedSubfolder& subfolder = contents->subfolders[position];
            const auto& details = subfolder.details;
            // Like `rm --one-file-system`: a disk or a bind mount inside the chosen folder (a
            // sample library, say) is not part of the project, so it is neither searched nor cleaned.
            if (!details || details->mountPoint) continue;
            if (drive && details->volume != drive->volume) continue;
            if (drive && drive->volumeShared && !FirstVisit(details->volume, details->fileId)) continue;
            subfolders.push_back({subfolder.name, position});
            AddOne(mDirCount);
        }
    }

    for (ListedFile& file : contents->files) {
        // The options are read afresh for every entry: a handler may have changed them, or started
        // a search of its own with other patterns.
        const bool fits = contents->rule == nameRule_ ? file.candidate : nameRule_->Fits(file.entry.name);
        if (!fits) continue;
        if (!file.detailsRead) file.details = platform::DetailsOfListed(path, file.entry);
        if (!file.details) continue; // gone since the folder was listed
        if (filters_.AnySet() && !filters_.Admits(*file.details)) continue;
        AddFoundFile(path + file.entry.name, file.details->size);
    }
    return subfolders;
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
