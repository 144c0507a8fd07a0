#pragma once

#include "platform/FolderListing.h"
#include "search/FileNameRule.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What one read of a folder gives the walk: its subfolders and its files in the listing's order,
// with the details that the walk will ask for already fetched. The read may run on another thread
// than the walk's; it touches nothing of the engine.

struct ListedFile {
    platform::ListedEntry entry;
    bool candidate = false;                        // fits the rule that the folder was read by
    bool detailsRead = false;                      // the details were fetched, as they are for every candidate
    std::optional<platform::EntryDetails> details; // none when the file has gone meanwhile
};

struct ListedSubfolder {
    std::string name;
    std::optional<platform::EntryDetails> details; // none when the folder has gone meanwhile
};

struct FolderContents {
    std::vector<ListedSubfolder> subfolders; // real folders, links to folders left out
    std::vector<ListedFile> files;
    std::shared_ptr<const FileNameRule> rule; // what the files' `candidate` was judged by

    std::size_t EntryCount() const { return subfolders.size() + files.size(); }
};

struct FolderReadPlan {
    std::shared_ptr<const FileNameRule> rule;
    bool subfolders = true; // list the subfolders, with their details
};

// Reads the folder at `path` (ending with the separator). A folder that cannot be listed reads as
// empty.
FolderContents ReadFolder(const std::string& path, const FolderReadPlan& plan);
