// Folders read ahead of the walk where Linux decides what a listing shows: links, folders that
// cannot be read, names that are not UTF-8; and the readers' threads, which end with the search.

#include "search/FileNameRule.h"
#include "search/FolderReadAhead.h"
#include "support/AllocationFailure.h"
#include "support/ChildProcess.h"
#include "support/SearchTranscript.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

namespace {

using testing_support::kProjectPatterns;
using testing_support::kReadAheadWays;
using testing_support::RecordSearch;
using testing_support::SearchBench;
using testing_support::TempFolder;

TEST(SearchReadAhead, LinksUnreadableFoldersAndNamesThatAreNotUtf8GoAsWithoutReadingAhead) {
    TempFolder project;
    TempFolder outside;
    outside.File("elsewhere.wav");
    const std::string notUtf8 = "toma\xff\xfe";
    for (int session = 0; session < 3; ++session) {
        const std::string s = "Sesion " + std::to_string(session);
        for (int take = 0; take < 4; ++take) {
            const std::string t = s + "/Tomas " + std::to_string(take);
            project.File(t + "/a.wav");
            project.File(t + "/" + notUtf8 + ".WAV", "abc");
            project.File(t + "/" + notUtf8 + "/b.cue");
            project.File(t + "/notes.txt");
            project.Link(t + "/loop", "..");                            // a link back up
            project.Link(t + "/out", outside.Path());                   // a way out of the project
            project.Link(t + "/alias.wav", project / (t + "/a.wav"));   // a link to a file
            project.Link(t + "/dangling.wav", project / "missing.wav"); // leads nowhere
        }
        // Folders that the search may not list, one of them below a folder that it may.
        project.File(s + "/Cerrada/secret.wav");
        project.File(s + "/Abierta/Cerrada/secret.wav");
        project.File(s + "/Abierta/c.h2");
        ASSERT_EQ(::chmod((project / (s + "/Cerrada")).c_str(), 0), 0);
        ASSERT_EQ(::chmod((project / (s + "/Abierta/Cerrada")).c_str(), 0), 0);
    }
    ASSERT_EQ(::mkfifo((project / "pipe.wav").c_str(), 0644), 0);

    const int failures = testing_support::RunUnprivileged([&] {
        int failed = 0;
        for (const char* patterns : {kProjectPatterns, "*.wav", ""}) {
            auto search = [&](SearchBench& bench) { bench.engine->Find(project.Path(), patterns, "", 1); };
            const auto alone = RecordSearch(0, search);
            if (alone.size() < 30) failed |= 1;
            for (const auto& way : kReadAheadWays) {
                const auto ahead = RecordSearch(way, search);
                if (ahead == alone) continue;
                failed |= 2;
                for (std::size_t i = 0; i < std::max(ahead.size(), alone.size()); ++i) {
                    const std::string a = i < ahead.size() ? ahead[i] : "(none)";
                    const std::string b = i < alone.size() ? alone[i] : "(none)";
                    if (a == b) continue;
                    std::fprintf(stderr, "\"%s\": event %zu is %s reading ahead, %s without\n", patterns, i, a.c_str(),
                                 b.c_str());
                    break;
                }
            }
        }
        return failed;
    });
    EXPECT_EQ(failures, 0);
}

// The threads of this process, as the system counts them.
std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(SearchReadAhead, NoReaderOutlivesTheSearch) {
    TempFolder project;
    for (int folder = 0; folder < 20; ++folder) project.File("F" + std::to_string(folder) + "/Sub/a.wav");
    TempFolder other;
    other.File("Sub/b.wav");
    const std::size_t before = ThreadCount();

    struct {
        const char* what;
        std::function<void(SearchBench&)> onSecondFile;
    } cases[] = {
        {"a whole search", nullptr},
        {"a stopped search", [](SearchBench& bench) { bench.engine->StopSearch(); }},
        {"a nested search", [&](SearchBench& bench) { bench.engine->Find(other.Path(), kProjectPatterns, "", 1); }},
    };
    for (const auto& c : cases) {
        SearchBench bench;
        std::size_t during = 0;
        bench.recorder.onGetFile = [&](const std::string&) {
            if (bench.engine->FilesCount() != 2 || during != 0) return;
            during = ThreadCount();
            if (c.onSecondFile) c.onSecondFile(bench);
        };
        bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
        EXPECT_GT(during, before) << c.what; // the readers were there
        EXPECT_EQ(ThreadCount(), before) << c.what;
    }
}

// Memory that runs out while the readers are started, whichever allocation fails: the read-ahead
// does with the readers started so far, or fails to be made before any starts; the program goes on.
TEST(SearchReadAhead, MemoryRunningOutWhileReadersStartLeavesNoReaderBehind) {
    TempFolder project;
    for (int folder = 0; folder < 8; ++folder) project.File("F" + std::to_string(folder) + "/G/a.wav");
    const auto rule = std::make_shared<const FileNameRule>(std::vector<std::string>{"wav"}, "", 1);
    for (long allowance = 0; allowance < 24; ++allowance) {
        const int result = testing_support::RunInChild([&] {
            try {
                const testing_support::RunOutOfMemory outOfMemory(allowance,
                                                                  testing_support::RunOutOfMemory::Threads::This);
                const FolderReadAhead readAhead(project.Path(), FolderReadPlan{rule, true}, std::nullopt, 8);
            } catch (const std::bad_alloc&) {
                return 0;
            }
            return 0;
        });
        EXPECT_EQ(result, 0) << "allowance " << allowance << " (102: the process did not end normally)";
    }
}

// A search that the memory fails wherever it may, the walk's own thread included, ends; the engine
// then searches as ever, with nothing left of the failed search's read-ahead.
TEST(SearchReadAhead, ASearchThatRunsOutOfMemoryLeavesTheEngineWhole) {
    TempFolder project;
    for (int folder = 0; folder < 8; ++folder) project.File("F" + std::to_string(folder) + "/G/a.wav");
    const std::vector<std::string> expected = testing_support::FindProjectFiles(project.Path());
    ASSERT_EQ(expected.size(), 8u);
    for (long allowance = 0; allowance < 80; ++allowance) {
        const int result = testing_support::RunInChild([&] {
            SearchBench bench;
            try {
                const testing_support::RunOutOfMemory outOfMemory(allowance,
                                                                  testing_support::RunOutOfMemory::Threads::This);
                bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
            } catch (...) {
                // Even the message about the failure could not be shown.
            }
            bench.engine->StopSearch();
            bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
            return bench.Found() == expected ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << "allowance " << allowance << " (102: the process did not end normally)";
    }
}

// A search stopped before its walk starts (from InitSearch, or before a drive of the search of every
// drive) enters no folder; nor does anything read one ahead of it, which on a share that no longer
// answers would hold the search up where the walk alone ends at once.
TEST(SearchReadAhead, NothingIsReadAheadOfAWalkStoppedBeforeItStarts) {
    TempFolder project;
    for (int folder = 0; folder < 8; ++folder) project.File("F" + std::to_string(folder) + "/a.wav");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, project.Path().c_str(), IN_OPEN), 0);

    // A reader that has not begun by the time the walk ends reads nothing: rounds give them time.
    for (int round = 0; round < 20; ++round) {
        SearchBench bench;
        bench.recorder.onInitSearch = [&] { bench.engine->StopSearch(); };
        bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
        EXPECT_EQ(bench.recorder.events, (std::vector<std::string>{"InitSearch", "EndSearch"}));
    }
    alignas(inotify_event) char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "the searched folder was opened";
    ::close(watch);
}

// A reader that runs out of memory leaves its folders to the walk, which has memory enough: the
// search goes on and shows what a search without reading ahead shows. The readers fail at their
// first allocation (before a read), inside a read, or while they note what a read gave.
TEST(SearchReadAhead, ReadersThatRunOutOfMemoryLeaveTheirFoldersToTheWalk) {
    TempFolder project;
    for (int session = 0; session < 6; ++session) {
        for (int take = 0; take < 6; ++take) {
            const std::string t = "Sesion " + std::to_string(session) + "/Tomas " + std::to_string(take);
            project.File(t + "/a.wav", "abc");
            project.File(t + "/b.txt");
            project.Folder(t + "/Vacia");
        }
    }
    auto search = [&](SearchBench& bench) { bench.engine->Find(project.Path(), kProjectPatterns, "", 1); };
    const auto alone = RecordSearch(0, search);
    ASSERT_GT(alone.size(), 36u);

    for (const long allowance : {0L, 1L, 3L, 10L, 40L, 200L}) {
        for (const auto& way : kReadAheadWays) {
            const int result = testing_support::RunInChild([&] {
                testing_support::SearchTranscript ahead;
                {
                    const testing_support::RunOutOfMemory outOfMemory(allowance,
                                                                      testing_support::RunOutOfMemory::Threads::Others);
                    ahead = RecordSearch(way, search);
                }
                return ahead == alone ? 0 : 1;
            });
            EXPECT_EQ(result, 0) << "allowance " << allowance << ", readers " << way.value_or(-1)
                                 << " (102: the process did not end normally)";
        }
    }
}

} // namespace
