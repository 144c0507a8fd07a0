#pragma once

#include "platform/UserInterface.h"
#include "search/StringList.h"
#include "search/cFindFilesEvents.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct ListedEntry;
class FolderListing;
} // namespace platform

// The file-search engine: walks a folder (with its subfolders when asked) or every drive, and
// reports each file whose name fits a list of wildcard patterns through the events, counting
// them and keeping their full paths in ColFiles.
//
// Create it with Create(): a running Find keeps its engine alive, so an owner may let go of it
// from inside an event handler or a pumped message.
class cFindFiles : public std::enable_shared_from_this<cFindFiles> {
public:
    static std::shared_ptr<cFindFiles> Create(platform::UserInterface& ui);
    ~cFindFiles();
    cFindFiles(const cFindFiles&) = delete;
    cFindFiles& operator=(const cFindFiles&) = delete;

    // Where the events go; nullptr disconnects them.
    void Connect(cFindFilesEvents* events);

    // Searches `sDirPath` (every drive when empty) for the files that fit `sPattern`, a list of
    // patterns separated by ";". With `lFindOption` 1 a file's base name must contain
    // `sFileName`, otherwise equal it. Returns after the search's final EndSearch.
    void Find(const std::string& sDirPath, const std::string& sPattern, const std::string& sFileName,
              std::int32_t lFindOption);
    void StopSearch();

    bool IsDirectory(const std::string& sPath) const;
    std::string BrowseForFolder(platform::WindowHandle lHwndOwner, const std::string& sTitle) const;
    std::string GetFileName(const std::string& sPath) const;
    std::string GetExtension(const std::string& sPath) const;

    std::shared_ptr<const StringList> ColFiles() const { return mColFiles; }
    std::shared_ptr<const StringList> ColDrives() const { return mColDrives; }
    // A new list at each read; none before the first search.
    std::shared_ptr<StringList> ColExtensions() const;
    std::int32_t FilesCount() const { return mFilesCount; }
    std::int32_t DirCount() const { return mDirCount; }
    double TotalSize() const { return mTotalSize; }

    bool SearchSubDirs() const { return mSearchSubDirs; }
    void SetSearchSubDirs(bool bvalue) { mSearchSubDirs = bvalue; }

private:
    explicit cFindFiles(platform::UserInterface& ui);

    // `driveVolume` is set while every drive is searched: the walk then stays on the drive's
    // own file system and enters no other root from it.
    void SearchFolder(std::string path, std::optional<std::uint64_t> driveVolume);
    bool FitsPatterns(const std::string& name) const;
    bool MatchFileName(const std::string& name) const;
    void AddFoundFile(const std::string& path, std::uint64_t size);
    std::shared_ptr<StringList> GetDrives() const;

    void RaiseInitSearch();
    void RaiseGetFile(const std::string& path);
    void RaiseEndSearch();

    platform::UserInterface& ui_;
    cFindFilesEvents* events_ = nullptr;

    std::int32_t mFilesCount = 0;
    std::int32_t mDirCount = 0;
    double mTotalSize = 0;
    std::shared_ptr<StringList> mColFiles;
    std::shared_ptr<StringList> mColDrives;
    bool mSearchSubDirs = true;
    bool mStopSearch = false;
    std::int32_t mFindOption = 0;
    std::optional<std::vector<std::string>> mPatterns;
    std::vector<std::string> mLowerPatterns; // mPatterns in small letters, set with it
    std::string mFileName;
    std::string mLowerFileName; // mFileName in small letters, set with it
};
