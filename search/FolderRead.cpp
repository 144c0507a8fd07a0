#include "search/FolderRead.h"

FolderContents ReadFolder(const std::string& path, const FolderReadPlan& plan) {
    FolderContents contents;
    contents.rule = plan.rule;
    // The folder is read once: the listing tells folders from files, so the subfolders and the files
    // share it. A single pattern is the exception: the system's listing applies it, by the system's
    // own rules, in a second listing for the files.
    platform::FolderListing listing(path);
    const std::optional<std::string>& filePattern = plan.rule->FilePattern();
    std::unique_ptr<platform::FolderListing> matching;
    if (filePattern) matching = std::make_unique<platform::FolderListing>(path, *filePattern);

    auto addFile = [&](platform::ListedEntry&& entry, const platform::FolderListing& from) {
        ListedFile& file = contents.files.emplace_back();
        file.candidate = plan.rule->Fits(entry.name);
        if (file.candidate) {
            file.details = from.Details(entry);
            file.detailsRead = true;
        }
        file.entry = std::move(entry);
    };

    for (platform::ListedEntry entry; listing.Next(entry);) {
        if (entry.name == "." || entry.name == "..") continue;
        if (entry.kind == platform::EntryKind::File) {
            if (!matching) addFile(std::move(entry), listing);
        } else if (entry.kind == platform::EntryKind::Folder && plan.subfolders) {
            // The details tell a mount point, which the walk does not enter, nor look into.
            contents.subfolders.push_back({entry.name, listing.FolderDetails(entry)});
        }
        // A link to a folder is neither searched nor reported: it could lead the walk out of the
        // chosen folder or round a loop.
    }
    if (matching) {
        for (platform::ListedEntry entry; matching->Next(entry);)
            if (entry.kind == platform::EntryKind::File) addFile(std::move(entry), *matching);
    }
    return contents;
}
