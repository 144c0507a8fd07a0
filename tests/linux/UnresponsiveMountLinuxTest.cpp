// A file system in user space whose program is stopped, as a network share that went to sleep:
// the engine is made, a chosen folder is searched and the drives are asked about without waiting
// on it longer than the bound for a mount's answer, and a search of every drive skips it.

#include "platform/linux/MountLook.h"
#include "search/ReadAheadSetting.h"
#include "support/ChildProcess.h"
#include "support/Isolation.h"
#include "support/SearchRecorder.h"
#include "support/StoppedMount.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

// The sanitizer's leak check at the end of a program stops every thread first, and a thread that
// waits on a stopped mount never stops: the child that ends while one waits ends without it.
#ifdef __SANITIZE_ADDRESS__
namespace {
bool leakCheckOff = false;
} // namespace
extern "C" int __lsan_is_turned_off() { return leakCheckOff ? 1 : 0; }
#define TURN_LEAK_CHECK_OFF() (leakCheckOff = true)
#else
#define TURN_LEAK_CHECK_OFF() ((void)0)
#endif

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::ElementsAre;
using testing_support::SearchBench;
using testing_support::StoppedMount;
using testing_support::TempFolder;

constexpr auto kBound = platform::kMountAnswerTime;
// What a loaded machine may add to a wait: far less than a wait on the mount would take.
constexpr milliseconds kSlack{1000};

milliseconds Since(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

// A project whose sample library is a network share that went to sleep.
class BesideAStoppedMount : public ::testing::Test {
protected:
    void SetUp() override {
        // A test that waits on the mount for ever is ended by the alarm instead, and the mount's
        // program with it.
        ::alarm(120);
        if (!testing_support::UsePrivateMounts()) GTEST_SKIP() << "no mount namespace of its own";
        project.File("a.wav");
        project.File("Sub/b.wav");
        library.File("lib.wav");
        std::string why;
        stopped = StoppedMount::Make(library.Path(), Mounted(), why);
        if (!stopped) GTEST_SKIP() << why;
    }
    void TearDown() override {
        stopped.reset();
        ::alarm(0);
    }

    std::string Mounted() const { return project / "Library"; }

    TempFolder project;
    TempFolder library;
    std::unique_ptr<StoppedMount> stopped;
};

TEST_F(BesideAStoppedMount, EngineIsMadeAndItsDrivesListedWithoutTouchingIt) {
    const auto start = steady_clock::now();
    SearchBench bench;
    EXPECT_LT(Since(start), kBound / 2); // no look at any mount, bounded or not
    const auto drives = bench.engine->ColDrives();
    const std::vector<std::string> roots(drives->begin(), drives->end());
    EXPECT_THAT(roots, testing::Contains(Mounted() + "/")); // a file system in user space of no known kind
    EXPECT_THAT(roots, testing::Contains("/"));
}

TEST_F(BesideAStoppedMount, SearchOfTheProjectFinishesAndLeavesTheMountAlone) {
    for (const int readers : {8, 1, 0}) {
        SearchBench bench;
        SetReadAheadThreads(*bench.engine, readers);
        const auto start = steady_clock::now();
        bench.engine->Find(project.Path(), testing_support::kProjectPatterns, "", 1);
        EXPECT_LT(Since(start), kBound / 2) << readers; // the mount point is told from the mount table
        EXPECT_THAT(bench.Found(), ElementsAre(project / "a.wav", project / "Sub/b.wav")) << readers;
        EXPECT_EQ(bench.engine->DirCount(), 1) << readers;
        EXPECT_TRUE(bench.ui.messages.empty()) << readers;
    }
}

// Each query waits at most the bound; while the mount still has not answered an earlier look, a
// query of the same drive answers at once. The other drives answer as ever meanwhile.
TEST_F(BesideAStoppedMount, DriveQueriesAnswerNotReadyWithinTheBound) {
    SearchBench bench;
    const auto& engine = *bench.engine;
    const std::string root = Mounted() + "/";
    auto start = steady_clock::now();
    EXPECT_FALSE(engine.DriveIsReady(root));
    const milliseconds first = Since(start);
    EXPECT_GE(first, kBound - milliseconds(100)) << stopped->Condition();
    EXPECT_LT(first, kBound + kSlack);

    start = steady_clock::now();
    EXPECT_EQ(engine.GetDriveType(root), "DRIVE_UNKNOWN"); // its kind, from the mount table
    ByteAmount free = ByteAmount::FromBytes(1), total = ByteAmount::FromBytes(1);
    engine.GetDiskFreeSpace(root, &free, &total);
    EXPECT_EQ(free, ByteAmount());
    EXPECT_EQ(total, ByteAmount());
    std::int32_t serial = 777;
    std::string label, fileSystem;
    engine.GetDriveInfo(root, &serial, &label, &fileSystem);
    EXPECT_EQ(serial, 777);
    EXPECT_EQ(label, std::string(255, '\0'));
    EXPECT_EQ(fileSystem, std::string(255, '\0'));
    EXPECT_LT(Since(start), kSlack); // the first look still waits: no second wait

    start = steady_clock::now();
    EXPECT_EQ(engine.GetDriveFromPath(Mounted() + "/lib.wav"), root); // by the path's text
    EXPECT_LT(Since(start), kBound + kSlack);
    EXPECT_TRUE(engine.DriveIsReady("/"));

    // Once the program goes on, the drive is ready again.
    stopped->Resume();
    bool ready = false;
    for (start = steady_clock::now(); !ready && Since(start) < 3 * kBound;) ready = engine.DriveIsReady(root);
    EXPECT_TRUE(ready);
    engine.GetDriveInfo(root, &serial, &label, &fileSystem);
    EXPECT_EQ(fileSystem, "fuse");
}

// The program ends as usual, its static objects destroyed, while a look still waits on the mount.
TEST_F(BesideAStoppedMount, ProgramEndsWhileALookStillWaits) {
    const auto start = steady_clock::now();
    const int code = testing_support::RunInChild([&] {
        SearchBench bench;
        if (bench.engine->DriveIsReady(Mounted())) return 1;
        TURN_LEAK_CHECK_OFF();
        std::exit(0);
        return 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_LT(Since(start), kBound + kSlack);
}

// A machine of its own: a RAM disk as its root and a second one, and between them the stopped
// mount, whose drive is skipped after one bounded wait.
TEST(UnresponsiveMount, SearchOfEveryDriveSkipsAStoppedMount) {
    ::alarm(120);
    TempFolder scratch;
    const std::string world = scratch / "world";
    std::vector<std::unique_ptr<testing_support::ScopedMount>> mounts;
    std::unique_ptr<StoppedMount> stopped;
    auto write = [](const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
    };
    auto prepare = [&](std::string& why) {
        for (const char* drive : {"", "/zdisk"}) {
            auto mount = testing_support::ScopedMount::Make("tmpfs", "barrelo-ram", world + drive, "", why);
            if (!mount) return false;
            mounts.push_back(std::move(mount));
        }
        for (const char* name : {"/top.wav", "/proj/take.wav", "/zdisk/d.wav", "/library/lib.wav"}) write(world + name);
        stopped = StoppedMount::Make(world + "/library", world + "/sleeping", why);
        return stopped != nullptr;
    };
    auto searchEveryDrive = [&] {
        SearchBench bench;
        const auto start = steady_clock::now();
        bench.engine->Find("", "*.wav", "", 1);
        const milliseconds took = Since(start);
        stopped->Resume();
        std::string lines;
        for (std::string_view drive : *bench.engine->ColDrives()) lines += "drive " + std::string(drive) + "\n";
        for (const std::string& event : bench.recorder.events) lines += event + "\n";
        lines += "messages " + std::to_string(bench.ui.messages.size()) + "\n";
        return lines + "took " + std::to_string(took.count()) + "\n";
    };
    std::string why;
    const auto output = testing_support::RunInOwnRoot(world, prepare, searchEveryDrive, why);
    ::alarm(0);
    if (!output) GTEST_SKIP() << why;

    std::vector<std::string> drives, events;
    std::string messages, took;
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("drive ", 0) == 0)
            drives.push_back(line.substr(6));
        else if (line.rfind("messages ", 0) == 0)
            messages = line.substr(9);
        else if (line.rfind("took ", 0) == 0)
            took = line.substr(5);
        else
            events.push_back(line);
    }
    EXPECT_THAT(drives, ElementsAre("/", "/sleeping/", "/zdisk/"));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "InitSearch");
    EXPECT_EQ(events.back(), "EndSearch");
    std::vector<std::string> found(events.begin() + 1, events.end() - 1);
    std::sort(found.begin(), found.end()); // the root's files come in the listing's order
    EXPECT_THAT(found, ElementsAre("/library/lib.wav", "/proj/take.wav", "/top.wav", "/zdisk/d.wav"));
    EXPECT_EQ(messages, "0");
    ASSERT_FALSE(took.empty());
    EXPECT_LT(milliseconds(std::stoll(took)), kBound + kSlack);
}

} // namespace
