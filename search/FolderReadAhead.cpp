#include "search/FolderReadAhead.h"

#include "platform/Paths.h"

namespace {

// How far the readers may run ahead of the walk: enough folders for every reader to have a read
// in flight while the walk works through the ones before, and few enough entries to keep what
// waits in memory to a few megabytes whatever the folders hold.
constexpr std::size_t kFoldersAhead = 64;
constexpr std::size_t kEntriesAhead = 32 * 1024;

} // namespace

FolderReadAhead::FolderReadAhead(const std::string& root, FolderReadPlan plan, std::optional<std::uint64_t> volume,
                                 int threads)
    : plan_(std::move(plan)), volume_(volume) {
    std::string path = root;
    if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
    folders_.emplace(FolderPlace{}, std::move(path));
    try {
        for (int i = 0; i < threads; ++i) readers_.emplace_back([this] { Work(); });
    } catch (...) {
        // The system has no thread, or no memory for one, to spare: the readers started, if any,
        // do the work. Leaving by the failure would end the program, those readers still running.
    }
}

FolderReadAhead::~FolderReadAhead() {
    Drop();
    for (std::thread& reader : readers_) reader.join();
}

void FolderReadAhead::Drop() {
    {
        const std::lock_guard lock(mutex_);
        dropped_ = true;
        folders_.clear();
        foldersRead_ = 0;
        entriesRead_ = 0;
    }
    workWaiting_.notify_all();
}

bool FolderReadAhead::RoomAhead() {
    // Readers that have run the whole way ahead rest until the walk has taken half of what waits,
    // so that they are woken once for many folders rather than once for each.
    const std::size_t foldersAhead = foldersRead_ + readersBusy_;
    if (foldersAhead >= kFoldersAhead || entriesRead_ >= kEntriesAhead)
        resting_ = true;
    else if (foldersAhead <= kFoldersAhead / 2 && entriesRead_ <= kEntriesAhead / 2)
        resting_ = false;
    return !resting_;
}

FolderReadAhead::Folders::iterator FolderReadAhead::FirstWaiting() {
    // Only the folders read or being read come before it, and there are few of those.
    auto folder = folders_.begin();
    while (folder != folders_.end() && folder->second.state != State::Waiting) ++folder;
    return folder;
}

std::size_t FolderReadAhead::AddSubfolders(const FolderPlace& place, const std::string& path,
                                           const FolderContents& contents) {
    // Made aside and then moved in whole: a failure on the way (no memory left) adds none of them,
    // so that no subfolder waits under a folder that the walk reads again by itself.
    Folders subfolders;
    FolderPlace subfolderPlace = place;
    subfolderPlace.push_back(0);
    for (const ListedSubfolder& subfolder : contents.subfolders) {
        const auto& details = subfolder.details;
        if (details && !details->mountPoint && (!volume_ || details->volume == *volume_))
            subfolders.emplace(subfolderPlace, path + subfolder.name + platform::kPathSeparator);
        ++subfolderPlace.back();
    }
    const std::size_t added = subfolders.size();
    folders_.merge(subfolders);
    return added;
}

void FolderReadAhead::Forget(Folders::iterator folder) {
    if (folder->second.state == State::Read) {
        --foldersRead_;
        entriesRead_ -= folder->second.contents->EntryCount();
    }
    // A folder still being read is finished by its reader, which then finds it gone.
    folders_.erase(folder);
}

void FolderReadAhead::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto next = folders_.end();
        ++readersIdle_;
        workWaiting_.wait(lock, [&] {
            if (dropped_) return true;
            if (!RoomAhead()) return false;
            next = FirstWaiting();
            return next != folders_.end();
        });
        --readersIdle_;
        if (dropped_) return;
        try {
            ReadAhead(lock, next);
        } catch (...) {
            // No memory left for this reader: the walk reads what it would have read.
            return;
        }
    }
}

void FolderReadAhead::ReadAhead(std::unique_lock<std::mutex>& lock, Folders::iterator next) {
    const FolderPlace place = next->first;
    const std::string path = next->second.path;
    next->second.state = State::Reading;
    ++readersBusy_;
    lock.unlock();
    std::optional<FolderContents> contents;
    try {
        contents = ReadFolder(path, plan_);
    } catch (...) {
        // The walk reads the folder by itself and meets the failure there.
    }
    lock.lock();
    --readersBusy_;

    const auto folder = folders_.find(place);
    if (folder == folders_.end()) return; // passed or dropped meanwhile
    std::size_t added = 0;
    if (contents) {
        try {
            added = AddSubfolders(place, path, *contents);
        } catch (...) {
            contents.reset(); // the walk reads the folder by itself
        }
    }
    if (contents) {
        ++foldersRead_;
        entriesRead_ += contents->EntryCount();
        folder->second.contents = std::move(contents);
        folder->second.state = State::Read;
    } else {
        folder->second.state = State::Failed;
    }
    if (walkWaiting_) folderRead_.notify_one();
    WakeReaders(added);
}

void FolderReadAhead::WakeReaders(std::size_t newFolders) {
    // Each wake-up costs the woken thread a turn on a processor: only as many as there is work for.
    if (readersIdle_ == 0 || newFolders == 0 || resting_) return;
    if (newFolders == 1)
        workWaiting_.notify_one();
    else
        workWaiting_.notify_all();
}

void FolderReadAhead::WakeRestingReaders() {
    if (resting_ && readersIdle_ > 0 && RoomAhead()) workWaiting_.notify_all();
}

std::optional<FolderContents> FolderReadAhead::Take(const FolderPlace& place) {
    std::unique_lock lock(mutex_);
    while (!folders_.empty() && folders_.begin()->first < place) Forget(folders_.begin());
    const auto folder = folders_.find(place);
    if (folder == folders_.end()) {
        WakeRestingReaders();
        return std::nullopt;
    }

    if (folder->second.state == State::Waiting) {
        // Its turn has come before a reader's: the walk's thread reads it, as it would without
        // reading ahead, and the readers go on below it.
        folder->second.state = State::Reading;
        const std::string path = folder->second.path;
        lock.unlock();
        std::optional<FolderContents> contents;
        try {
            contents = ReadFolder(path, plan_);
        } catch (...) {
            lock.lock();
            folders_.erase(folder);
            throw;
        }
        lock.lock();
        // Only this thread drops or lets go of folders, so the folder is still there.
        folders_.erase(folder);
        try {
            WakeReaders(AddSubfolders(place, path, *contents));
        } catch (...) {
            // No memory left to note the subfolders: the walk reads them by itself.
        }
        return contents;
    }

    while (folder->second.state == State::Reading) {
        // Rather than wait for a reader, the walk's thread reads the next folder that nobody reads.
        const auto spare = RoomAhead() ? FirstWaiting() : folders_.end();
        if (spare != folders_.end()) {
            ReadAhead(lock, spare);
            continue;
        }
        walkWaiting_ = true;
        folderRead_.wait(lock, [&] { return folder->second.state != State::Reading; });
        walkWaiting_ = false;
    }
    std::optional<FolderContents> contents = std::move(folder->second.contents); // none for a failed read
    if (contents) {
        --foldersRead_;
        entriesRead_ -= contents->EntryCount();
    }
    folders_.erase(folder);
    WakeRestingReaders();
    return contents;
}
