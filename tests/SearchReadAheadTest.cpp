// Folders read ahead of the walk change nothing that a search shows: the same events in the same
// order, the same pumps, counters and list, also when the search is stopped, nested or has its
// options changed while it runs.

#include "platform/FolderListing.h"
#include "support/SearchTranscript.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::kProjectPatterns;
using testing_support::kReadAheadWays;
using testing_support::RecordSearch;
using testing_support::SearchBench;
using testing_support::TempFolder;

// Sessions of take folders of layers, each folder with files of every kind: project files in small
// and capital letters, others, names without a dot; empty folders, and a folder named like a take.
void MakeProject(const TempFolder& project) {
    for (int session = 0; session < 4; ++session) {
        const std::string s = "Sesion " + std::to_string(session);
        for (const char* name : {"/Take 1.wav", "/take 2.H2", "/mix.hdp", "/notes.txt", "/c.cue", "/README"})
            project.File(s + name, s + name);
        for (int take = 0; take < 4; ++take) {
            const std::string t = s + "/Tomas " + std::to_string(take);
            for (const char* name : {"/t.wav", "/T2.WAV", "/x.cue", "/y.txt", "/z.wav.bak"}) project.File(t + name, t);
            for (int layer = 0; layer < 3; ++layer)
                project.File(t + "/Capa " + std::to_string(layer) + "/c.wav", "abc");
            project.Folder(t + "/Vacia");
        }
    }
    project.File("takes.wav/inner.wav");
    project.File("top.cue");
}

TEST(SearchReadAhead, FindsWhatTheWalkAloneFindsInTheSameOrder) {
    TempFolder project;
    MakeProject(project);
    const struct {
        std::string patterns, name;
        int option;
        long long minSize;
    } cases[] = {
        {kProjectPatterns, "", 1, 0},
        {"*.wav", "", 1, 0},   // one pattern, applied by the listing
        {"", "", 1, 0},        // every file
        {"*.cue;;", "", 1, 0}, // names without an extension too
        {kProjectPatterns, "t", 0, 0},
        {kProjectPatterns, "TAKE", 1, 0},
        {kProjectPatterns, "", 1, 10}, // the size filter needs every match's details
    };
    for (const auto& c : cases) {
        auto search = [&](SearchBench& bench) {
            bench.engine->SetMinFileSize(ByteAmount::FromBytes(static_cast<std::uint64_t>(c.minSize)));
            bench.engine->Find(project.Path(), c.patterns, c.name, c.option);
        };
        const auto alone = RecordSearch(0, search);
        ASSERT_GT(alone.size(), 10u) << c.patterns;
        for (const auto& way : kReadAheadWays)
            EXPECT_EQ(RecordSearch(way, search), alone) << '"' << c.patterns << "\" \"" << c.name << "\" " << c.minSize;
    }
}

// What a handler does in the middle of the search, at the `at`-th event of its kind.
struct Interruption {
    const char* what;
    bool fromPump; // from a pumped message, else from the GetFile handler
    int at;
    std::function<void(SearchBench&, const TempFolder& other)> act;
};

TEST(SearchReadAhead, StopsNestedSearchesAndChangedOptionsGoAsWithoutReadingAhead) {
    TempFolder project;
    MakeProject(project);
    TempFolder other;
    other.File("one.txt");
    other.File("Sub/two.txt");

    const Interruption interruptions[] = {
        {"stop from a file", false, 7, [](SearchBench& b, const TempFolder&) { b.engine->StopSearch(); }},
        {"stop from a pump", true, 9, [](SearchBench& b, const TempFolder&) { b.engine->StopSearch(); }},
        {"nested search from a pump", true, 12,
         [](SearchBench& b, const TempFolder& o) { b.engine->Find(o.Path(), "*.txt", "", 1); }},
        // The rest of the folder is judged by the inner search's patterns, which no read ahead knew.
        {"nested search from a file", false, 5,
         [](SearchBench& b, const TempFolder& o) { b.engine->Find(o.Path(), "", "", 1); }},
        {"subfolders off", false, 20, [](SearchBench& b, const TempFolder&) { b.engine->SetSearchSubDirs(false); }},
        {"size filter set", true, 6,
         [](SearchBench& b, const TempFolder&) { b.engine->SetMinFileSize(ByteAmount::FromBytes(10)); }},
    };
    for (const Interruption& interruption : interruptions) {
        auto setUp = [&](SearchBench& bench) {
            auto count = std::make_shared<int>(0);
            auto act = [&bench, &other, &interruption, count] {
                if (++*count == interruption.at) interruption.act(bench, other);
            };
            if (interruption.fromPump)
                bench.ui.onPump = act;
            else
                bench.recorder.onGetFile = [act](const std::string&) { act(); };
        };
        auto search = [&](SearchBench& bench) { bench.engine->Find(project.Path(), kProjectPatterns, "", 1); };
        const auto alone = RecordSearch(0, search, setUp);
        const auto uninterrupted = RecordSearch(0, search);
        EXPECT_NE(alone, uninterrupted) << interruption.what;
        for (const auto& way : kReadAheadWays) EXPECT_EQ(RecordSearch(way, search, setUp), alone) << interruption.what;
    }
}

// The folder read ahead was judged by the outer search's patterns; a search started from a file's
// handler brings its own, and they judge the rest of that very folder.
TEST(SearchReadAhead, SearchStartedFromAFileJudgesTheRestOfItsFolderByItsOwnPatterns) {
    TempFolder project;
    // Takes and notes alternate in a listing sorted by name, as Windows gives it.
    for (int i = 0; i < 10; ++i) {
        project.File("Sesion/toma" + std::to_string(i) + ".wav");
        project.File("Sesion/toma" + std::to_string(i) + ".txt");
    }
    project.File("Sesion/Sub/later.txt");
    TempFolder other;

    // The first take in the folder's listing order starts the inner search; the notes that the
    // listing gives after it are then found.
    std::string firstTake;
    std::vector<std::string> expected;
    platform::FolderListing listing(project / "Sesion");
    for (platform::ListedEntry entry; listing.Next(entry);) {
        const std::string extension = entry.name.substr(entry.name.rfind('.') + 1);
        if (firstTake.empty() && extension == "wav")
            expected.push_back(firstTake = project / ("Sesion/" + entry.name));
        else if (!firstTake.empty() && extension == "txt")
            expected.push_back(project / ("Sesion/" + entry.name));
    }
    ASSERT_GT(expected.size(), 1u) << "every note comes before every take in this listing";
    expected.push_back(project / "Sesion/Sub/later.txt");

    for (const auto& way : {std::optional<int>(0), std::optional<int>()}) {
        SearchBench bench;
        if (way) SetReadAheadThreads(*bench.engine, *way);
        bench.recorder.onGetFile = [&](const std::string& path) {
            if (path == firstTake) bench.engine->Find(other.Path(), "*.txt;*.doc", "", 1);
        };
        bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
        // The take that started it is appended to the inner search's list once its handler returns.
        EXPECT_EQ(bench.Found(), expected) << (way ? "without reading ahead" : "reading ahead");
    }
}

} // namespace
