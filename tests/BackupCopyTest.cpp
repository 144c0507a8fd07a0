// The backup copy.

#include "platform/FolderCopy.h"
#include "support/CopyFailureText.h"
#include "support/CopyProgressChecks.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <vector>

namespace {

using testing_support::Text;

using testing_support::TempFolder;

// A file of `size` bytes that are all written out, none of them a hole.
std::string WrittenFile(const TempFolder& place, const std::string& relative, std::size_t size) {
    const std::string path = place.File(relative, "");
    std::ofstream file(std::filesystem::path(path), std::ios::binary);
    const std::string block(1 << 20, 'a');
    for (std::size_t written = 0; written < size; written += block.size())
        file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    return path;
}

TEST(FolderCopy, FailuresAreReportedWithTheirPlace) {
    TempFolder place;
    place.File("Proyecto/take.wav");

    auto missing = platform::CopyFolder(place / "Missing", place / "Missing_Back");
    EXPECT_FALSE(missing.complete);
    EXPECT_NE(Text(missing.failure).find("no existe"), std::string::npos) << missing.failure;

    auto empty = platform::CopyFolder("", "_Back");
    EXPECT_FALSE(empty.complete);

    // A folder with a trailing separator puts its backup inside itself, like a drive root's.
    auto inside = platform::CopyFolder(place / "Proyecto/", place / "Proyecto/_Back");
    EXPECT_FALSE(inside.complete);
    EXPECT_NE(Text(inside.failure).find("dentro"), std::string::npos) << inside.failure;
    EXPECT_FALSE(std::filesystem::exists(place / "Proyecto/_Back"));

    place.File("Blocked_Back", "a file where the backup folder should go");
    auto blocked = platform::CopyFolder(place / "Proyecto", place / "Blocked_Back");
    EXPECT_FALSE(blocked.complete);
    EXPECT_NE(Text(blocked.failure).find("Blocked_Back"), std::string::npos) << blocked.failure;
}

TEST(FolderCopy, ProgressGoesFromTheTotalsToTheLastFile) {
    TempFolder place;
    place.File("Proyecto/a.wav", "0123456789");
    place.File("Proyecto/Sub/b.hdp", "");
    place.Folder("Proyecto/Empty");
    WrittenFile(place, "Proyecto/Sub/long.wav", 3 << 20);
    std::vector<platform::CopyProgress> reports;
    bool backupThereAtFirst = false;
    const auto outcome =
        platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back", [&](const platform::CopyProgress& now) {
            if (reports.empty())
                backupThereAtFirst = std::filesystem::is_directory(std::filesystem::path(place / "Proyecto_Back"));
            reports.push_back(now);
        });
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    // The totals are told once the backup folder is there.
    EXPECT_TRUE(backupThereAtFirst);
    testing_support::ExpectProgressFromTotalsToTheLastFile(reports, 3, 10 + (3 << 20));
}

// A temporary file that its program removes during the copy has nothing left to protect; the
// copy goes on without it and is complete.
TEST(FolderCopy, FileRemovedDuringTheCopyIsPassedOver) {
    TempFolder place;
    for (const char* name : {"x.tmp", "y.tmp", "take.wav"}) place.File(std::string("Proyecto/") + name, name);
    std::string removed;
    std::vector<platform::CopyProgress> reports;
    const auto outcome =
        platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back", [&](const platform::CopyProgress& now) {
            reports.push_back(now);
            if (now.filesDone != 1 || !removed.empty()) return;
            // One that is listed and not copied yet.
            for (const char* name : {"x.tmp", "y.tmp"})
                if (!std::filesystem::exists(std::filesystem::path(place / ("Proyecto_Back/" + std::string(name))))) {
                    std::filesystem::remove(std::filesystem::path(place / ("Proyecto/" + std::string(name))));
                    removed = name;
                    break;
                }
        });
    ASSERT_FALSE(removed.empty());
    EXPECT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(place / ("Proyecto_Back/" + removed))));
    EXPECT_EQ(reports.back().filesDone, 2u); // the removed one is not counted as copied
    EXPECT_EQ(outcome.copied.Find(removed), nullptr);
    EXPECT_EQ(outcome.copied.Size(), 2u);
    ASSERT_NE(outcome.copied.Find("take.wav"), nullptr);
    EXPECT_EQ(outcome.copied.Find("take.wav")->size, 8u);
}

// Asked to stop, the copy stops once the file being copied is done and takes away what it wrote
// under new names: a new backup goes whole, an old one keeps what it held. Asked after its last
// file, it stops all the same.
TEST(FolderCopy, StoppedCopyTakesAwayWhatItWrote) {
    const struct {
        bool oldBackup;
        std::uint64_t stopAfter; // files
    } cases[] = {{false, 1}, {true, 1}, {false, 4}};
    for (const auto& [oldBackup, stopAfter] : cases) {
        SCOPED_TRACE((oldBackup ? "into an old backup, stopped after " : "into a new backup, stopped after ") +
                     std::to_string(stopAfter));
        TempFolder place;
        for (const char* name : {"a.wav", "b.wav", "Sub/c.wav", "Sub/d.wav"})
            place.File(std::string("Proyecto/") + name, name);
        if (oldBackup) {
            place.File("Proyecto_Back/a.wav", "the old a.wav");
            place.File("Proyecto_Back/mine.txt", "the user's own");
        }
        std::stop_source stop;
        std::vector<platform::CopyProgress> reports;
        const auto outcome = platform::CopyFolder(
            place / "Proyecto", place / "Proyecto_Back",
            [&](const platform::CopyProgress& now) {
                reports.push_back(now);
                if (now.filesDone == stopAfter) stop.request_stop();
            },
            stop.get_token());
        EXPECT_TRUE(outcome.stopped);
        EXPECT_FALSE(outcome.complete);
        EXPECT_EQ(outcome.leftInBackup, 0u);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().filesDone, stopAfter);
        const std::filesystem::path backup(place / "Proyecto_Back");
        if (!oldBackup) {
            EXPECT_FALSE(std::filesystem::exists(backup));
            continue;
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(backup))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "mine.txt"}));
    }
}

} // namespace
