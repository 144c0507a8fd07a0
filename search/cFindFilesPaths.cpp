// The small path operations of cFindFiles.

#include "search/cFindFiles.h"

#include "platform/Paths.h"
#include "search/PathNames.h"

bool cFindFiles::IsDirectory(const std::string& sPath) const { return platform::IsDirectory(sPath); }

// The chosen folder's text has its NULs stripped before it is returned.
std::string cFindFiles::BrowseForFolder(platform::WindowHandle lHwndOwner, const std::string& sTitle,
                                        const std::string& sStartFolder) const {
    std::string chosen = ui_.ChooseFolder(lHwndOwner, sTitle, sStartFolder);
    return StripNulls(chosen);
}

// Both this method and GetExtension hand the path to the PathNames helpers unchanged.
std::string cFindFiles::GetFileName(const std::string& sPath) const { return FileTitle(sPath); }

std::string cFindFiles::GetExtension(const std::string& sPath) const { return ExtensionOf(sPath); }
