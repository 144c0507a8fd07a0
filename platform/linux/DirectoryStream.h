#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// The entries of an open folder, read through a duplicate of its descriptor, which stays the
// caller's; the listing is closed at the end of its scope.
class DirectoryStream {
public:
    explicit DirectoryStream(int folder) {
        const int duplicate = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (duplicate < 0) return;
        listing_ = ::fdopendir(duplicate);
        if (listing_ == nullptr) {
            const int error = errno;
            ::close(duplicate);
            errno = error; // what the caller reads of the failure
            return;
        }
        // The duplicate shares its reading position with the folder, which an earlier listing moved.
        ::rewinddir(listing_);
    }
    ~DirectoryStream() {
        if (listing_ != nullptr) ::closedir(listing_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    // False when the folder could not be listed, which errno then tells.
    bool Valid() const { return listing_ != nullptr; }
    // The next entry; null at the end, or on a failure, which errno then tells.
    const dirent* Next() { return ::readdir(listing_); }

private:
    DIR* listing_ = nullptr;
};

} // namespace platform
