#pragma once

#include "search/FolderRead.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A folder's place in a depth-first walk: the positions, among the subfolders that each read
// gave, of the folders that lead to it from the walk's root (whose place is empty). Places compare
// in the walk's order: a folder before its subfolders, those before the folder's next sibling.
using FolderPlace = std::vector<std::uint32_t>;

// Reads the folders of one walk ahead of it, on a few threads of its own: each reads the first
// folder, in the walk's order, that nobody has read yet, while at most a bounded number of folders
// wait, read, for the walk. The walk takes them in its order on its own thread and judges them
// itself. Reading ahead is the walk's business alone: nothing read ahead is seen unless taken.
// Readers that have filled the bound rest until the walk has taken half of it. A reader that
// cannot be started, or that runs out of memory, leaves its folders to the walk.
//
// Every method is called from the walk's thread. No thread outlives the object: a reader in the
// middle of a read finishes that read first, so the end waits for the reads in flight.
class FolderReadAhead {
public:
    // Reads from `root` down by `plan`, into the subfolders that are no mount point and, with a
    // `volume`, lie on it.
    FolderReadAhead(const std::string& root, FolderReadPlan plan, std::optional<std::uint64_t> volume, int threads);
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    // The folder at `place`, read; a folder still waiting is read here, at once, and while a reader
    // still reads it, the next waiting folder is read here meanwhile. The folders before it in the
    // walk's order are let go: the walk has passed them. None when it was not read ahead (passed,
    // never met, dropped, or its read failed): the walk then reads it by itself.
    std::optional<FolderContents> Take(const FolderPlace& place);

    // Lets go of everything read ahead and stops reading; Take gives nothing afterwards.
    void Drop();

private:
    enum class State { Waiting, Reading, Read, Failed };
    struct Folder {
        explicit Folder(std::string folderPath) : path(std::move(folderPath)) {}
        std::string path;
        State state = State::Waiting;
        std::optional<FolderContents> contents;
    };
    using Folders = std::map<FolderPlace, Folder>;

    void Work();
    // Reads a waiting folder, the lock released meanwhile, and keeps what it read for the walk.
    void ReadAhead(std::unique_lock<std::mutex>& lock, Folders::iterator next);
    Folders::iterator FirstWaiting();
    bool RoomAhead();
    // Adds the subfolders of a folder just read to those waiting; returns how many.
    std::size_t AddSubfolders(const FolderPlace& place, const std::string& path, const FolderContents& contents);
    void WakeReaders(std::size_t newFolders);
    void WakeRestingReaders();
    void Forget(Folders::iterator folder);

    const FolderReadPlan plan_;
    const std::optional<std::uint64_t> volume_;

    std::mutex mutex_;
    std::condition_variable workWaiting_; // for the readers: a folder to read, room ahead, or the end
    std::condition_variable folderRead_;  // for the walk: a folder that it waits for is read
    Folders folders_;
    std::size_t readersBusy_ = 0;
    std::size_t readersIdle_ = 0;
    bool walkWaiting_ = false;
    bool resting_ = false;        // the readers wait until the walk has taken half of what they read
    std::size_t foldersRead_ = 0; // read and not yet taken
    std::size_t entriesRead_ = 0; // their entries
    bool dropped_ = false;
    std::vector<std::thread> readers_;
};
