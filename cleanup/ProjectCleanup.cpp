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

std::vector<std::string> CleanUpProject(const StringList& foundFiles, const CleanupChoices& choices,
                                        platform::CleanupFolder& folder,
                                        const std::function<bool(const std::string&)>& isInUse) {
    std::vector<std::string> remaining;
    auto listAsRemaining = [&](const std::string& path) {
        remaining.push_back(choices.listNamesOnly ? FileTitle(path) : path);
    };

    for (std::string_view found : foundFiles) {
        // Each file's failure is its own: the cleanup never stops early and shows no message.
        IgnoreFailure([&] {
            const std::string path(found);
            if (!isInUse(path)) {
                // A file that could not be deleted is still in the project.
                if (!folder.Delete(path)) listAsRemaining(path);
                return;
            }
            // A file gone since the search (deleted by another program, or by an earlier cleanup)
            // fails the in-use test too, but there is nothing left of it to keep or to list.
            if (!platform::PathExists(path)) return;
            if (choices.deleteCompanions) {
                for (const std::string& companion : CompanionPaths(path)) {
                    IgnoreFailure([&] {
                        if (!platform::IsOrdinaryFile(companion)) return;
                        // Listed whether or not it could go: a refused companion is still there.
                        folder.Delete(companion);
                        remaining.push_back(companion);
                    });
                }
            }
            listAsRemaining(path);
        });
    }
    return remaining;
}
