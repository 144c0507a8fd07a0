#pragma once

#include "platform/CleanupFolder.h"
#include "search/StringList.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The choices that the cleanup reads from the main window.
struct CleanupChoices {
    bool deleteCompanions = false; // also delete the .h2, .hdp and .cue files of files in use
    bool listNamesOnly = false;    // list files in use by their display names, not full paths
};

// The companion paths tried for a file in use, in order: the path without its last three
// characters, followed by "h2", "hdp" and "cue".
std::vector<std::string> CompanionPaths(const std::string& path);

// What a cleanup did.
struct CleanupAccount {
    // The entries of the list of files that remain in the project, in order: for each file in
    // use the companions tried for it (full paths), then the file itself; and each unused file
    // that could not be deleted, where its turn came.
    std::vector<std::string> remaining;
    std::uint64_t deletedFiles = 0; // companions included
    std::uint64_t bytesFreed = 0;   // the deleted files' lengths
    std::uint64_t filesInUse = 0;   // found files that the in-use test kept
    // Unused files that were kept all the same, by the reason that Delete gave.
    std::array<std::uint64_t, static_cast<std::size_t>(platform::Removal::Gone) + 1> keptUnused{};
    platform::FolderLimit limit = platform::FolderLimit::None;

    std::uint64_t KeptUnused(platform::Removal reason) const { return keptUnused[static_cast<std::size_t>(reason)]; }
    std::uint64_t KeptUnusedTotal() const;
    // True when every file that the in-use test let go was deleted.
    bool EveryUnusedFileDeleted() const { return KeptUnusedTotal() == 0 && limit == platform::FolderLimit::None; }
};

// Deletes every found file that is not in use, at once and for good; keeps the files in use and,
// when chosen, deletes their companions. `isInUse` is the in-use test, asked just before each
// file is acted on; every deletion goes through `folder`, which refuses whatever it finds in use
// itself, and whose refusals are counted by their reason.
CleanupAccount CleanUpProject(const StringList& foundFiles, const CleanupChoices& choices,
                              platform::CleanupFolder& folder, const std::function<bool(const std::string&)>& isInUse);
