// What a search finds where Linux decides: permissions, names that are not UTF-8, links,
// pipes, the mount table's drives and the attribute bits that modes and dot names give.

#include "search/DateTime.h"
#include "search/Failure.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

using testing::ElementsAre;
using testing_support::SearchBench;
using testing_support::TempFolder;

constexpr const char* kProjectPatterns = "*.wav;*.h2;*.hdp;*.cue";

std::vector<std::string> Sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(SearchResults, UnreadableFolderContributesNothing) {
    TempFolder project;
    project.File("a.wav");
    project.File("Locked/secret.wav");
    project.File("Open/b.wav");
    ASSERT_EQ(::chmod((project / "Locked").c_str(), 0), 0);

    const int failures = testing_support::RunUnprivileged([&] {
        SearchBench bench;
        bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
        const auto found = Sorted(bench.Found());
        const bool right = found == std::vector<std::string>{project / "Open/b.wav", project / "a.wav"};
        return (right ? 0 : 1) | (bench.engine->DirCount() == 2 ? 0 : 2) | (bench.ui.messages.empty() ? 0 : 4);
    });
    EXPECT_EQ(failures, 0);
}

TEST(SearchResults, NamesThatAreNotUtf8AreFoundAndUsableAsPaths) {
    TempFolder project;
    const std::string path = project.File(std::string("toma\xff\xfe.wav"), "abc");
    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    ASSERT_THAT(bench.Found(), ElementsAre(path));
    struct stat info {};
    EXPECT_EQ(::stat(bench.Found().front().c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 3);
}

TEST(SearchResults, LinksToFoldersAreNotFollowedLinksToFilesAreFiles) {
    TempFolder project;
    TempFolder outside;
    outside.File("elsewhere.wav");
    project.File("Sub/a.wav");
    project.Link("Sub/loop", "..");                          // a loop back up
    project.Link("out", outside.Path());                     // a way out of the project
    project.Link("alias.wav", project / "Sub/a.wav");        // a link to a file
    project.Link("dangling.wav", project / "missing.wav");   // leads nowhere
    ASSERT_EQ(::mkfifo((project / "pipe.wav").c_str(), 0644), 0);

    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_THAT(bench.Found(), ElementsAre(project / "alias.wav", project / "Sub/a.wav"));
    EXPECT_EQ(bench.engine->DirCount(), 1);
    EXPECT_EQ(bench.engine->TotalSize(), 2.0);
}

TEST(SearchResults, DriveRootsAreRealSortedMountPoints) {
    SearchBench bench;
    const auto drives = bench.engine->ColDrives();
    std::vector<std::string> roots(drives->begin(), drives->end());
    ASSERT_FALSE(roots.empty());
    EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
    EXPECT_EQ(roots.front(), "/");
    for (const std::string& root : roots) {
        EXPECT_EQ(root.back(), '/');
        EXPECT_NE(root, "/proc/");
        EXPECT_NE(root, "/sys/");
    }
}

TEST(SearchOptions, AttributesMustMatchExactly) {
    TempFolder project;
    const std::string readOnly = project.File("fixed.wav");
    ::chmod(readOnly.c_str(), 0444);
    project.File("plain.wav");
    project.File(".hidden.wav");

    const struct {
        std::int32_t written, stored;
        std::vector<std::string> found;
    } cases[] = {
        {1, 33, {"fixed.wav"}},
        {0, 32, {"plain.wav"}},
        {2, 34, {".hidden.wav"}},
        {-32, 0, {".hidden.wav", "fixed.wav", "plain.wav"}},
    };
    for (const auto& c : cases) {
        SearchBench bench;
        bench.engine->SetAttributes(c.written);
        EXPECT_EQ(bench.engine->Attributes(), c.stored);
        bench.engine->Find(project.Path(), "*.wav", "", 1);
        auto found = bench.Found();
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected;
        for (const std::string& name : c.found) expected.push_back(project / name);
        EXPECT_EQ(found, expected) << c.written;
    }

    SearchBench bench;
    bench.engine->SetAttributes(2'147'483'615);
    EXPECT_EQ(bench.engine->Attributes(), INT32_MAX);
    EXPECT_THROW(bench.engine->SetAttributes(2'147'483'616), RuntimeFailure);
    EXPECT_EQ(bench.engine->Attributes(), INT32_MAX);
}

TEST(SearchOptions, CreationDateIsTheFileSystemsBirthTime) {
    TempFolder project;
    const std::string take = project.File("take.wav");
    testing_support::SetFileTimes(take, std::chrono::sys_days(std::chrono::year(2010) / 4 / 4) + std::chrono::hours(16));
    SearchBench bench;
    // The creation date is the birth time that the file system keeps: today, not the touched date.
    EXPECT_GT(bench.engine->GetFileDateTime(take, 0).Days(), DateTime::FromParts(2020, 1, 1).Days());
    EXPECT_DOUBLE_EQ(bench.engine->GetFileDateTime(take, 1).Days(), DateTime::FromParts(2010, 4, 4).Days());
}

} // namespace
