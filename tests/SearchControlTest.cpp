// How a search is bracketed by its events, stopped, nested, and how it meets failures.

#include "search/Failure.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing_support::SearchBench;
using testing_support::TempFolder;

using testing_support::kProjectPatterns;

// Each forbidden name is refused before anything is walked or prepared. Only EndSearch is raised
// and one error box is shown. The first search's list, count and extension list must survive every
// refusal. The four bare extensions show that the "*.txt" of the refused calls never replaced the
// prepared patterns.
TEST(SearchControl, ForbiddenNameShowsTheMessageAndKeepsThePreviousResults) {
    TempFolder project;
    project.File("a.wav");
    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    const auto previous = bench.engine->ColFiles();

    for (const char* name : {"ta*ke", "a|b", "a>b", "a<b", "a?", "a:b", "a/b", "a\\b"}) {
        // Both recorders are cleared for each name, so each iteration's single event and single
        // message are checked on their own.
        bench.recorder.events.clear();
        bench.ui.messages.clear();
        bench.engine->Find(project.Path(), "*.txt", name, 0);
        EXPECT_THAT(bench.recorder.events, ElementsAre("EndSearch")) << name;
        ASSERT_EQ(bench.ui.messages.size(), 1u);
        EXPECT_EQ(bench.ui.messages[0].text,
                  "El nombre de archivo no puede contener ninguno de estos caracteres : / \\ * ? : | < > ");
        EXPECT_EQ(bench.ui.messages[0].title, "Error en nombre de archivo");
        EXPECT_EQ(bench.ui.messages[0].icon, platform::MessageIcon::Error);
    }
    // This compares the handles, so the engine must still hold the very list object that the first
    // search built.
    EXPECT_EQ(bench.engine->ColFiles(), previous);
    EXPECT_EQ(bench.engine->FilesCount(), 1);
    EXPECT_THAT(std::vector<std::string>(bench.engine->ColExtensions()->begin(), bench.engine->ColExtensions()->end()),
                ElementsAre("wav", "h2", "hdp", "cue"));

    bench.ui.messages.clear();
    bench.engine->Find(project.Path(), kProjectPatterns, "\"a\"", 1); // the double quote is accepted
    // No message means the quoted name got past the check and the search ran.
    EXPECT_TRUE(bench.ui.messages.empty());
}

// GetFile is raised after the file is counted but before it is appended. For two files the handler
// first sees count 1 with an empty list, then count 2 with one entry.
TEST(SearchControl, GetFileSeesTheCountBeforeTheListGrows) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    SearchBench bench;
    std::vector<std::pair<int, std::size_t>> seen;
    bench.recorder.onGetFile = [&](const std::string&) {
        seen.emplace_back(bench.engine->FilesCount(), bench.engine->ColFiles()->Count());
    };
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_THAT(seen, ElementsAre(std::pair{1, 0u}, std::pair{2, 1u}));
}

// A new search gives the engine a fresh list instead of emptying the old one. The list a caller
// kept still holds its one entry, while the engine's new list, for a missing folder, is empty.
TEST(SearchControl, AStartedSearchKeepsTheListThatACallerHolds) {
    TempFolder project;
    project.File("a.wav");
    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    const auto held = bench.engine->ColFiles();
    bench.engine->Find(project / "missing", kProjectPatterns, "", 1);
    EXPECT_EQ(held->Count(), 1u);
    EXPECT_EQ(bench.engine->ColFiles()->Count(), 0u);
}

// There is one pump as each of the three folders is entered: the root, Sub and Sub/Deeper, even
// though Deeper's only file does not match. One more pump comes when the walk ends.
TEST(SearchControl, MessagesArePumpedOncePerFolderAndOnceAtTheEnd) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    project.File("Sub/Deeper/c.txt");
    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_EQ(bench.ui.pumps, 3 + 1);
}

// The stop is asked while the first root file is reported. The root's remaining matches, b.wav and
// c.cue, are still reported, making three, but Sub is never entered.
TEST(SearchControl, StopFromTheFirstFileFinishesThatFolderOnly) {
    TempFolder project;
    project.File("a.wav");
    project.File("b.wav");
    project.File("c.cue");
    project.File("Sub/d.wav");
    SearchBench bench;
    bench.recorder.onGetFile = [&](const std::string&) {
        if (bench.engine->FilesCount() == 1) bench.engine->StopSearch();
    };
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_EQ(bench.engine->FilesCount(), 3);
    EXPECT_EQ(bench.Found().size(), 3u);
    EXPECT_EQ(bench.recorder.events.back(), "EndSearch");
    for (const std::string& path : bench.Found()) EXPECT_EQ(path.find(project / "Sub"), std::string::npos);

    // The request is cleared: the next search runs in full.
    bench.recorder.onGetFile = nullptr;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    // With the handler gone, all four files are found, Sub/d.wav included.
    EXPECT_EQ(bench.engine->FilesCount(), 4);
}

// A stop asked while no search runs is dropped, so the next search still goes down into Sub.
TEST(SearchControl, StopWhileIdleDoesNotReachTheNextSearch) {
    TempFolder project;
    project.File("Sub/a.wav");
    SearchBench bench;
    bench.engine->StopSearch();
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_EQ(bench.engine->FilesCount(), 1);
}

// Traced: the pumps on entering the root and A come with a count of 0. After A/one.wav the count
// is 1, so the pump on entering B starts the inner search. That search resets the count and list,
// reports three.txt and ends, and then the outer walk resumes in B.
TEST(SearchControl, SearchStartedFromAPumpedMessageTakesOverTheOuterSearch) {
    TempFolder outer;
    outer.File("A/one.wav");
    outer.File("A/one.txt");
    outer.File("B/two.wav");
    outer.File("B/two.txt");
    TempFolder inner;
    inner.File("three.txt");

    SearchBench bench;
    // The flag keeps the inner search's own pump from starting yet another search.
    bool nested = false;
    bench.ui.onPump = [&] {
        // Just before the outer search enters its second folder, a click starts a new search.
        if (!nested && bench.engine->FilesCount() == 1) {
            nested = true;
            bench.engine->Find(inner.Path(), "*.txt", "", 1);
        }
    };
    bench.engine->Find(outer.Path(), kProjectPatterns, "", 1);

    ASSERT_TRUE(nested);
    const auto& events = bench.recorder.events;
    // Seven events: outer InitSearch, A/one.wav, inner InitSearch, three.txt, inner EndSearch, one
    // file from B, outer EndSearch.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0], "InitSearch");
    EXPECT_EQ(events[2], "InitSearch");
    EXPECT_EQ(events[3], inner / "three.txt");
    EXPECT_EQ(events[4], "EndSearch");
    EXPECT_EQ(events[6], "EndSearch");
    // The outer walk goes on under the inner search's patterns and adds to its list.
    const std::string rest = events[5];
    EXPECT_EQ(rest.substr(rest.size() - 4), ".txt") << rest;
    EXPECT_EQ(bench.Found(), (std::vector<std::string>{inner / "three.txt", rest}));
    // The inner search reset the count and counted three.txt, and the outer walk's file in B makes
    // 2. A/one.wav stays in the outer search's old list.
    EXPECT_EQ(bench.engine->FilesCount(), 2);
}

// The handler throws for the root's a.wav only. The failure raises an EndSearch and one error
// message, yet the walk still enters Sub, reports b.wav and ends with a second EndSearch.
TEST(SearchControl, FailingGetFileHandlerIsShownAndTheWalkGoesOn) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    SearchBench bench;
    bench.recorder.onGetFile = [&](const std::string& path) {
        if (path.find(project / "Sub") == std::string::npos) throw RuntimeFailure(FailureCode::InvalidArgument);
    };
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);

    EXPECT_THAT(bench.recorder.events,
                ElementsAre("InitSearch", project / "a.wav", "EndSearch", project / "Sub/b.wav", "EndSearch"));
    ASSERT_EQ(bench.ui.messages.size(), 1u);
    EXPECT_EQ(bench.ui.messages[0].title, "Error: 5");
    EXPECT_EQ(bench.ui.messages[0].text, "Llamada a procedimiento o argumento no válidos");
    EXPECT_EQ(bench.ui.messages[0].icon, platform::MessageIcon::Error);
    // The failing file was counted but never listed.
    EXPECT_EQ(bench.engine->FilesCount(), 2);
    EXPECT_EQ(bench.Found(), std::vector<std::string>{project / "Sub/b.wav"});
}

// The root's a.wav is found before the walk goes down, so it comes first. Which subfolder fails
// depends on the listing order, so only the total of three is checked. A failing pump shows no
// message.
TEST(SearchControl, FailingMessagePumpEndsTheWalkOfThatFolderOnly) {
    TempFolder project;
    project.File("a.wav");
    for (const char* sub : {"One/b.wav", "Two/c.wav", "Three/d.wav"}) project.File(sub);
    SearchBench bench;
    // The first pump is the walk entering the chosen folder, the second entering its first subfolder.
    bench.ui.onPump = [&] {
        if (bench.ui.pumps == 2) throw std::runtime_error("un mensaje ha fallado");
    };
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);

    const auto found = bench.Found();
    ASSERT_EQ(found.size(), 3u); // the failing subfolder's file is missing, its two siblings are not
    EXPECT_EQ(found[0], project / "a.wav");
    EXPECT_EQ(bench.engine->FilesCount(), 3);
    EXPECT_EQ(bench.recorder.events.back(), "EndSearch");
    EXPECT_TRUE(bench.ui.messages.empty());
}

// A throw from the InitSearch handler ends the search before any file is reported, and the thrown
// text becomes the message.
TEST(SearchControl, FailingInitSearchHandlerEndsTheSearch) {
    TempFolder project;
    project.File("a.wav");
    SearchBench bench;
    bench.recorder.onInitSearch = [] { throw std::runtime_error("no ha podido empezar"); };
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_THAT(bench.recorder.events, ElementsAre("InitSearch", "EndSearch"));
    ASSERT_EQ(bench.ui.messages.size(), 1u);
    EXPECT_EQ(bench.ui.messages[0].text, "no ha podido empezar");
    EXPECT_EQ(bench.ui.messages[0].title, "Error: 440");
}

// The handler disconnects the recorder and destroys the engine from inside Find. Find must then
// return without raising EndSearch into the recorder.
TEST(SearchControl, OwnerMayReleaseTheEngineWhileItSearches) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    testing_support::RecordingUserInterface ui;
    testing_support::SearchRecorder recorder;
    auto owner = cFindFiles::Create(ui);
    owner->Connect(&recorder);
    recorder.onGetFile = [&](const std::string&) {
        owner->Connect(nullptr);
        owner.reset(); // as a window does when it closes in the middle of a search
    };
    // The raw pointer is taken before the call because owner is null by the time Find returns.
    cFindFiles* engine = owner.get();
    engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_EQ(owner, nullptr);
    EXPECT_THAT(recorder.events, ElementsAre("InitSearch", project / "a.wav"));
}

} // namespace
