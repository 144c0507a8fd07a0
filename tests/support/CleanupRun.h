#pragma once

#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "support/TempFolder.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

inline StringList ListOf(const std::vector<std::string>& paths) {
    StringList list;
    for (const std::string& path : paths) list.Append(path);
    return list;
}

// The cleanup of `found` as the main window runs it: one folder object for the searched folder
// tests and deletes; after a backup with the record `copied`, only files it holds unchanged go.
inline std::vector<std::string> CleanUp(const std::string& searchedFolder, const std::vector<std::string>& found,
                                        CleanupChoices choices = {},
                                        const std::optional<platform::BackupRecord>& copied = std::nullopt) {
    platform::CleanupFolder folder(searchedFolder);
    if (copied) folder.RequireBackupCopies(*copied);
    return CleanUpProject(ListOf(found), choices, folder, [&](const std::string& path) { return folder.IsInUse(path); })
        .remaining;
}

inline std::vector<std::string> CleanUp(const TempFolder& project, const std::vector<std::string>& found,
                                        CleanupChoices choices = {}) {
    return CleanUp(project.Path(), found, choices);
}

} // namespace testing_support
