#pragma once

#include "platform/FileAttributes.h"
#include "platform/FileTimes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// What a listing tells without asking the file system for more than the folder itself.
enum class EntryKind {
    File,       // an ordinary file, or a symbolic link to one
    Folder,     // a real folder
    FolderLink, // a symbolic link to a folder: never descended into
};

struct ListedEntry {
    std::string name; // the entry's name, its bytes exactly as the file system keeps them
    EntryKind kind = EntryKind::File;
    bool isLink = false; // the entry itself is a symbolic link
};

// The details of an entry, fetched only when a caller needs them.
struct EntryDetails {
    FileAttributes attributes;
    std::uint64_t size = 0;
    FileTimes times;
    std::uint64_t volume = 0; // identifies the file system that holds the entry
    std::uint64_t fileId = 0; // tells the entry from every other of its volume; 0 where unknown
    // Another file system (a bind mount, a mounted volume) is on this folder, or would be by a
    // first look inside it (an automount point).
    bool mountPoint = false;
};

// Lists one folder, one entry at a time, "." and ".." included as a Windows listing gives them.
// Entries that are neither ordinary files nor folders (pipes, sockets, devices, dangling links)
// are not listed: nothing downstream could search or clean them.
//
// Only the entries whose names fit `pattern` are listed, by the listing rules of the system: on
// Windows the system's own listing applies it (with its rules for short names and trailing
// dots); elsewhere MatchesWildcard does.
class FolderListing {
public:
    explicit FolderListing(const std::string& folderPath, const std::string& pattern = "*");
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // False when the folder cannot be listed (missing, not a folder, no access).
    bool IsOpen() const;

    // Puts the next entry into `entry`; false at the end of the listing or when reading fails.
    bool Next(ListedEntry& entry);

    // The details of an entry of this listing; none when it has gone meanwhile.
    std::optional<EntryDetails> Details(const ListedEntry& entry) const;

    // The details of a folder of this listing as a walk that stays on its file system needs them:
    // on a folder where another file system is mounted, only that it is a mount point, so that a
    // mount that nobody asked about is never looked at (one that does not answer would hold the
    // walk). Any other entry's details as Details gives them.
    std::optional<EntryDetails> FolderDetails(const ListedEntry& entry) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform

namespace platform {

// The details of the file or folder at `path` (a link followed); none when there is nothing there.
std::optional<EntryDetails> DetailsOf(const std::string& path);

// The details of an entry that a listing of `folderPath` gave, asked again once that listing is
// closed: the same as the listing's own Details; none when the entry has gone.
std::optional<EntryDetails> DetailsOfListed(const std::string& folderPath, const ListedEntry& entry);

} // namespace platform
