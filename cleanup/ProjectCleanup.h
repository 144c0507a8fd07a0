#pragma once

#include "platform/CleanupFolder.h"
#include "search/StringList.h"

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

// Deletes every found file that is not in use, at once and for good; keeps the files in use and,
// when chosen, deletes their companions. Returns the entries of the list of files that remain in
// the project, in order: for each file in use the companions deleted for it (full paths), then
// the file itself. `isInUse` is the in-use test, asked just before each file is acted on; every
// deletion goes through `folder`, which refuses whatever it finds in use itself.
std::vector<std::string> CleanUpProject(const StringList& foundFiles, const CleanupChoices& choices,
                                        platform::CleanupFolder& folder,
                                        const std::function<bool(const std::string&)>& isInUse);
