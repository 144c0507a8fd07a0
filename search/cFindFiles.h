#pragma once

#include "platform/Desktop.h"
#include "platform/UserInterface.h"
#include "search/ByteAmount.h"
#include "search/DateTime.h"
#include "search/SearchFilters.h"
#include "search/StringList.h"
#include "search/cFindFilesEvents.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class FileNameRule;
class FolderReadAhead;
struct FolderContents;
struct FolderReadPlan;

// The file-search engine: walks a folder (with its subfolders when asked) or every drive, and
// reports each file whose name fits a list of wildcard patterns through the events, counting
// them and keeping their full paths in ColFiles.
//
// Create it with Create(): a running Find keeps its engine alive, so an owner may let go of it
// from inside an event handler or a pumped message.
//
// Its members live in cFindFiles.cpp (creation, Find and its events, stopping), cFindFilesWalk.cpp
// (the walk of the folders and drives), cFindFilesDrives.cpp (the drives, sizes and icons),
// cFindFilesFiles.cpp (paths, executables and file types), cFindFilesPaths.cpp (names,
// extensions and the folder chooser) and cFindFilesFilters.cpp (the size, date and attribute
// filters).
class cFindFiles : public std::enable_shared_from_this<cFindFiles> {
public:
    // `desktop` answers the questions about file types, programs, icons and number formats; the
    // methods that need it give empty answers without one.
    static std::shared_ptr<cFindFiles> Create(platform::UserInterface& ui, platform::Desktop* desktop = nullptr);
    ~cFindFiles();
    cFindFiles(const cFindFiles&) = delete;
    cFindFiles& operator=(const cFindFiles&) = delete;

    // Where the events go; nullptr disconnects them.
    void Connect(cFindFilesEvents* events);

    // A time of the file or folder at `sPath` (the entry that FindFirstEntry finds, so also for a
    // wildcard pattern or a name in other letter case):
    // options 0 to 2 the creation, modification or access date; 3 to 5 that time of day to the
    // minute; 6 to 8 date and time to the second; 0 for any other option or when nothing is found.
    DateTime GetFileDateTime(const std::string& sPath, std::int32_t lOptionDate) const;

    // Searches `sDirPath` (every drive when empty) for the files that fit `sPattern`, a list of
    // patterns separated by ";". With `lFindOption` 1 a file's base name must contain
    // `sFileName`, otherwise equal it. Returns after the search's final EndSearch.
    //
    // A walk keeps to the file system of the folder it starts from, or of each drive, as
    // `rm --one-file-system` does: it enters no mount point below it (another disk, a bind mount),
    // tells one without asking the mounted file system anything, and never triggers an automount
    // point; a drive that is an automount point not mounted at the time is skipped, and so is a
    // drive that does not answer in time (see the drives below) or whose root is no folder (a file
    // mounted over a file, as containers do). Links to folders are never descended into; a link to
    // a file is reported like a file. A folder that two drives show (a bind mount, one disk mounted
    // twice) is searched from the first drive that reaches it, so no file is reported twice.
    //
    // With subfolders, folders are read ahead of the walk on threads of the search's own
    // (FolderReadAhead); the walk still judges every entry itself, by the patterns and options as
    // they are at that moment, so the events, their order, the counters, the pumps and the stop
    // are those of a walk alone. A stop, a search started from inside this one and the end drop
    // what was read ahead; no reader outlives Find, so a stop waits for the reads in flight.
    void Find(const std::string& sDirPath, const std::string& sPattern, const std::string& sFileName,
              std::int32_t lFindOption);
    void StopSearch();

    // Drives. A drive text is a path and names the volume that holds it. A drive is looked at
    // only when one of these asks, and a drive whose mount has not answered within a short bound
    // (a network share asleep, a FUSE program that hangs) counts as not ready, as a drive without a
    // medium does on Windows: DriveIsReady is false, GetDriveInfo leaves its texts as NULs,
    // GetDiskFreeSpace gives 0 sizes, GetDriveType the kind that the mount's row of the mount table
    // tells, and GetDriveFromPath finds the mount by the path's text.
    std::string GetDriveType(const std::string& sDrive) const;
    bool DriveIsReady(const std::string& sDrive) const;
    // Always 0; the volume's total free bytes and its size arrive in the outputs given.
    ByteAmount GetDiskFreeSpace(const std::string& sDrive, ByteAmount* FreeSpace = nullptr,
                                ByteAmount* TotalSpace = nullptr) const;
    // Leaves the texts as 255 NUL characters each, and the serial number unwritten, when the
    // volume cannot be queried.
    void GetDriveInfo(const std::string& sDrive, std::int32_t* lSerialNumber = nullptr, std::string* sLabel = nullptr,
                      std::string* sFileSystem = nullptr) const;
    // A byte count with its unit: bytes, KB, MB or GB, in the user's decimal notation.
    std::string GetFormatSize(double n_bytes) const;
    // The file's icon when `lIconSize` asks for one (0x100), small with 0x1; none without a desktop.
    std::shared_ptr<platform::Picture> LoadIcon(std::int32_t lIconSize, const std::string& sFileName) const;
    // Draws the file's icon; a width or height of 0 draws it in its own size.
    bool DrawIcon(const std::string& SpathFile, platform::PaintDeviceHandle lHdc, std::int32_t x = 0,
                  std::int32_t y = 0, std::int32_t lWidth = 0, std::int32_t lHeight = 0) const;

    // Paths and files.
    std::string GetDriveFromPath(const std::string& sPath) const;
    // The path shortened with "..." to at most lMaxChar - 1 characters, its last component kept
    // where it fits; lMaxChar above 257 is refused.
    std::string CompactPath(const std::string& sPath, std::int32_t lMaxChar = 0) const;
    // The last component is searched in its folder's listing as FindFirstEntry does: a plain name
    // or a pattern, letters without regard to case, never a pipe or a dangling link.
    bool FileExist(const std::string& strFile) const;
    std::string GetExecutable(const std::string& sPath) const;
    std::string GetFileType(const std::string& sPath) const;

    bool IsDirectory(const std::string& sPath) const;
    std::string BrowseForFolder(platform::WindowHandle lHwndOwner, const std::string& sTitle,
                                const std::string& sStartFolder = "") const;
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

    // The filters: a bound of 0 is off. A size bound that contradicts the other one is refused
    // with a warning and becomes 0.
    ByteAmount MaxFileSize() const { return filters_.mMaxFileSize; }
    void SetMaxFileSize(ByteAmount CurValue);
    ByteAmount MinFileSize() const { return filters_.mMinFileSize; }
    void SetMinFileSize(ByteAmount CurValue);
    DateTime DateCreationTo() const { return filters_.mDateCreationTo; }
    void SetDateCreationTo(DateTime dValue) { filters_.mDateCreationTo = dValue; }
    DateTime DateCreationFrom() const { return filters_.mDateCreationFrom; }
    void SetDateCreationFrom(DateTime dValue) { filters_.mDateCreationFrom = dValue; }
    DateTime DateLastModifiedFrom() const { return filters_.mDateLastModifiedFrom; }
    void SetDateLastModifiedFrom(DateTime dValue) { filters_.mDateLastModifiedFrom = dValue; }
    DateTime DateLastModifiedTo() const { return filters_.mDateLastModifiedTo; }
    void SetDateLastModifiedTo(DateTime dValue) { filters_.mDateLastModifiedTo = dValue; }
    DateTime DateLastAccessTo() const { return filters_.mDateLastAccessTo; }
    void SetDateLastAccessTo(DateTime dValue) { filters_.mDateLastAccessTo = dValue; }
    DateTime DateLastAccessFrom() const { return filters_.mDateLastAccessFrom; }
    void SetDateLastAccessFrom(DateTime dValue) { filters_.mDateLastAccessFrom = dValue; }
    // Stored as the value plus 32, the archive bit that every ordinary file carries; a value
    // whose sum leaves the 32-bit range fails with an overflow and changes nothing.
    std::int32_t Attributes() const { return filters_.mAttributes; }
    void SetAttributes(std::int32_t lValue);

private:
    cFindFiles(platform::UserInterface& ui, platform::Desktop* desktop);

    // While every drive is searched, the walk of one drive stays on the drive's own file system.
    // A file system that another drive shows as well (a bind mount, or one disk mounted twice)
    // has its folders remembered, so that no folder is walked twice and no file reported twice.
    struct DriveWalk {
        std::uint64_t volume = 0;
        bool volumeShared = false;
    };
    // A subfolder to walk: its name, and its position among the subfolders that the read of its
    // folder gave, which places it in the read-ahead's order.
    struct Subfolder {
        std::string name;
        std::uint32_t position = 0;
    };
    void SearchEveryDrive();
    // Walks the tree below `root`, with folders read ahead of the walk on threads that end with it.
    void SearchTree(const std::string& root, const std::optional<DriveWalk>& drive);
    // `place` is the folder's place in the tree's walk, as the read-ahead knows it.
    void SearchFolder(std::string path, const std::optional<DriveWalk>& drive, const std::vector<std::uint32_t>& place);
    // Reports the files of one folder and returns the subfolders to walk.
    std::vector<Subfolder> ReportFolderFiles(const std::string& path, const std::optional<DriveWalk>& drive,
                                             const std::vector<std::uint32_t>& place);
    FolderContents ReadCurrentFolder(const std::string& path) const;
    // Notes a folder of a shared file system as walked; false when it already was, in this search
    // of every drive.
    bool FirstVisit(std::uint64_t volume, std::uint64_t fileId);
    void AddFoundFile(const std::string& path, std::uint64_t size);
    std::shared_ptr<StringList> GetDrives() const;
    DateTime FileTimeToDate(platform::FileTime time) const { return DateTime::FromFileTime(time); }

    void RaiseInitSearch();
    void RaiseGetFile(const std::string& path);
    void RaiseEndSearch();

    platform::UserInterface& ui_;
    platform::Desktop* desktop_;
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
    std::string mFileName;
    // mPatterns, mFileName and mFindOption as the walk applies them, made anew by each search.
    std::shared_ptr<const FileNameRule> nameRule_;
    SearchFilters filters_; // mMaxFileSize, mMinFileSize, mAttributes and the six date bounds
    std::set<std::pair<std::uint64_t, std::uint64_t>> walkedFolders_; // volume and id, on shared drives

    // The read-ahead of the tree being walked, while one is; a stop or a search started inside
    // this one drops it.
    FolderReadAhead* readAhead_ = nullptr;
    int readAheadThreads_;
    friend void SetReadAheadThreads(cFindFiles& engine, int threads);
};
