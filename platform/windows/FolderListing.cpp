#include "platform/FolderListing.h"

#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"

#include <unordered_map>

namespace platform {
namespace {

// What the listing itself tells of an entry; nothing more is asked of the file system.
struct Listed {
    std::wstring name; // as the system wrote it
    DWORD attributes = 0;
    DWORD reparseTag = 0;
    std::uint64_t size = 0;
    FileTimes times;
};

constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;

Listed FromFindData(const WIN32_FIND_DATAW& data) {
    Listed listed;
    listed.name = data.cFileName;
    listed.attributes = data.dwFileAttributes;
    // The listing puts the reparse tag where the record keeps a reserved field.
    listed.reparseTag = (data.dwFileAttributes & kReparse) != 0 ? data.dwReserved0 : 0;
    listed.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    listed.times = {FromFileTime(data.ftCreationTime), FromFileTime(data.ftLastAccessTime),
                    FromFileTime(data.ftLastWriteTime)};
    return listed;
}

// A folder that is a reparse point (a junction, a folder link, a mounted volume) leads elsewhere:
// it is never descended into. A file that is one is a link only when it is a symbolic link;
// other file reparse points (compressed, deduplicated, cloud files) hold the file's own data.
void Classify(const Listed& listed, ListedEntry& entry) {
    const bool reparse = (listed.attributes & kReparse) != 0;
    if ((listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        entry.kind = reparse ? EntryKind::FolderLink : EntryKind::Folder;
        entry.isLink = reparse;
    } else {
        entry.kind = EntryKind::File;
        entry.isLink = reparse && listed.reparseTag == IO_REPARSE_TAG_SYMLINK;
    }
}

std::optional<std::uint64_t> VolumeSerialOf(const std::wstring& path) {
    const auto information = InformationOf(path);
    if (!information) return std::nullopt;
    return information->dwVolumeSerialNumber;
}

std::uint64_t FileIndexOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
}

} // namespace

struct FolderListing::State {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool firstPending = false;
    std::wstring folder;
    std::unordered_map<std::string, Listed> listed;
    // Entries that are no reparse points lie on the listed folder's volume; it is asked once.
    mutable std::optional<std::optional<std::uint64_t>> volume;
};

FolderListing::FolderListing(const std::string& folderPath, const std::string& pattern)
    : state_(std::make_unique<State>()) {
    const auto folder = LongPath(folderPath);
    std::wstring widePattern;
    if (!folder || !ToUtf16(pattern, widePattern)) return;
    state_->folder = *folder;
    // The system applies the pattern, by its own rules.
    state_->find = ::FindFirstFileExW(JoinPath(*folder, widePattern).c_str(), FindExInfoBasic, &state_->data,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    state_->firstPending = state_->find != INVALID_HANDLE_VALUE;
}

FolderListing::~FolderListing() {
    if (state_->find != INVALID_HANDLE_VALUE) ::FindClose(state_->find);
}

bool FolderListing::IsOpen() const { return state_->find != INVALID_HANDLE_VALUE; }

bool FolderListing::Next(ListedEntry& entry) {
    if (state_->find == INVALID_HANDLE_VALUE) return false;
    if (state_->firstPending) {
        state_->firstPending = false;
    } else if (!::FindNextFileW(state_->find, &state_->data)) {
        return false;
    }
    const Listed listed = FromFindData(state_->data);
    entry.name = ToUtf8(state_->data.cFileName);
    Classify(listed, entry);
    state_->listed[entry.name] = listed;
    return true;
}

// The listing itself tells a mounted volume by its reparse tag: nothing beyond the folder is asked.
std::optional<EntryDetails> FolderListing::FolderDetails(const ListedEntry& entry) const { return Details(entry); }

std::optional<EntryDetails> FolderListing::Details(const ListedEntry& entry) const {
    const auto found = state_->listed.find(entry.name);
    if (found == state_->listed.end()) return std::nullopt;
    const Listed& listed = found->second;
    if (!state_->volume) state_->volume = VolumeSerialOf(state_->folder);
    if (!*state_->volume) return std::nullopt; // the folder has gone since it was listed
    EntryDetails details;
    details.attributes = FileAttributes(listed.attributes);
    details.size = listed.size;
    details.times = listed.times;
    details.volume = **state_->volume;
    details.mountPoint = (listed.attributes & kReparse) != 0 && listed.reparseTag == IO_REPARSE_TAG_MOUNT_POINT;
    // The listing tells no file index. A folder's is asked of the folder itself, the one open that
    // the walk needs to take no folder twice; a file's stays unknown, which spares an open per file.
    if ((listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (const auto information = InformationOf(JoinPath(state_->folder, listed.name), FILE_FLAG_OPEN_REPARSE_POINT))
            details.fileId = FileIndexOf(*information);
    }
    return details;
}

std::optional<EntryDetails> DetailsOfListed(const std::string& folderPath, const ListedEntry& entry) {
    // The name, which holds no wildcard on Windows, is its own pattern; a short name that fits it
    // too is passed over.
    FolderListing listing(folderPath, entry.name);
    for (ListedEntry listed; listing.Next(listed);)
        if (listed.name == entry.name) return listing.Details(listed);
    return std::nullopt;
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::wstring& path, DWORD flags) {
    const Handle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle.Valid() || !::GetFileInformationByHandle(handle.Get(), &information)) return std::nullopt;
    return information;
}

std::optional<EntryDetails> DetailsOf(const std::string& path) {
    const auto wide = LongPath(path);
    if (!wide) return std::nullopt;
    const auto found = InformationOf(*wide);
    if (!found) return std::nullopt;
    const BY_HANDLE_FILE_INFORMATION& information = *found;
    EntryDetails details;
    details.attributes = FileAttributes(information.dwFileAttributes);
    details.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    details.times = {FromFileTime(information.ftCreationTime), FromFileTime(information.ftLastAccessTime),
                     FromFileTime(information.ftLastWriteTime)};
    details.volume = information.dwVolumeSerialNumber;
    details.fileId = FileIndexOf(information);
    return details;
}

} // namespace platform
