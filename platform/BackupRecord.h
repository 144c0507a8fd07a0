#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform {

// What a file was when it was looked at: which file it is, its length, and the times at which
// its data and its state last changed, in the system's own units. Any write, truncation, change
// of times or permissions, or another file put in its place, changes it.
struct FileStamp {
    std::uint64_t volume = 0; // the device, or the volume's serial number
    std::uint64_t file = 0;   // the inode, or the file index
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds, or 100-nanosecond ticks
    std::int64_t changed = 0;  // the state's change time, in the same unit
    bool operator==(const FileStamp&) const = default;
};

// The files of a backup copy whose copy holds what the file held while it was copied: nobody
// could write to the file while it was copied, and it was the same before and after. A file that
// somebody had or took open for writing meanwhile is not in it, though it was copied all the same.
class BackupRecord {
public:
    BackupRecord() = default;
    explicit BackupRecord(std::string backupFolder) : backupFolder_(std::move(backupFolder)) {}

    // The folder that received the copy, as the copy was asked to make it.
    const std::string& BackupFolder() const { return backupFolder_; }

    // `relative` is the file's path below the project folder, with the system's separators.
    void Add(const std::string& relative, const FileStamp& stamp) { files_.insert_or_assign(relative, stamp); }

    // The stamp of the file at `relative` when it was copied; none when it is not recorded.
    const FileStamp* Find(const std::string& relative) const {
        const auto found = files_.find(relative);
        return found == files_.end() ? nullptr : &found->second;
    }

    std::size_t Size() const { return files_.size(); }

private:
    std::string backupFolder_;
    std::unordered_map<std::string, FileStamp> files_;
};

} // namespace platform
