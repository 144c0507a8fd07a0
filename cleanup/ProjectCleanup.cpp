#include "cleanup/ProjectCleanup.h"

#include "platform/FileUse.h"
#include "search/Failure.h"
#include "search/PathNames.h"

namespace {

constexpr const char* kCompanionSuffixes[] = {"h2", "hdp", "cue"};
constexpr std::size_t kCutCharacters = 3;

} // namespace

std::vector<std::string> CompanionPaths(const std::string& path) {
    const std::string stem = path.substr(0, path.size() - std::min(path.size(), kCutCharacters));
    std::vector<std::string> companions;
    for (const char* suffix : kCompanionSuffixes) companions.push_back(stem + suffix);
    return companions;
}

std::uint64_t CleanupAccount::KeptUnusedTotal() const {
    std::uint64_t total = 0;
    for (const std::uint64_t count : keptUnused) total += count;
    return total;
}

CleanupAccount CleanUpProject(const StringList& foundFiles, const CleanupChoices& choices,
                              platform::CleanupFolder& folder, const std::function<bool(const std::string&)>& isInUse) {
    CleanupAccount account;
    account.limit = folder.Limit();
    std::vector<std::string>& remaining = account.remaining;
    auto listAsRemaining = [&](const std::string& path) {
        remaining.push_back(choices.listNamesOnly ? FileTitle(path) : path);
    };

    for (std::string_view found : foundFiles) {
        // Each file's failure is its own: the cleanup never stops early and shows no message.
        IgnoreFailure([&] {
            const std::string path(found);
            if (!isInUse(path)) {
                const platform::Removal removal = folder.Delete(path);
                if (removal == platform::Removal::Deleted) {
                    ++account.deletedFiles;
                } else if (removal != platform::Removal::Gone) {
                    // A file that could not be deleted is still in the project.
                    ++account.keptUnused[static_cast<std::size_t>(removal)];
                    listAsRemaining(path);
                }
                return;
            }
            // A file gone since the search (deleted by another program, or by an earlier cleanup)
            // fails the in-use test too, but there is nothing left of it to keep or to list.
            if (!platform::PathExists(path)) return;
            ++account.filesInUse;
            if (choices.deleteCompanions) {
                for (const std::string& companion : CompanionPaths(path)) {
                    IgnoreFailure([&] {
                        if (!platform::IsOrdinaryFile(companion)) return;
                        // Listed whether or not it could go: a refused companion is still there.
                        if (folder.Delete(companion) == platform::Removal::Deleted) ++account.deletedFiles;
                        remaining.push_back(companion);
                    });
                }
            }
            listAsRemaining(path);
        });
    }
    account.bytesFreed = folder.BytesFreed();
    return account;
}
