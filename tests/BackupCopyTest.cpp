// The backup copy and its timing.

#include "cleanup/BackupTiming.h"
#include "platform/FolderCopy.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::TempFolder;

TEST(BackupTiming, ReadingsRoundHalfToEven) {
    const struct {
        std::uint32_t milliseconds;
        std::int32_t seconds;
    } cases[] = {{0, 0}, {499, 0}, {500, 0}, {1499, 1}, {1500, 2}, {1501, 2}, {2500, 2}, {3499, 3}, {3500, 4}, {4499, 4}};
    for (const auto& c : cases) EXPECT_EQ(WholeSeconds(c.milliseconds), c.seconds) << c.milliseconds;
    // Totals from two readings rounded on their own.
    EXPECT_EQ(WholeSeconds(1501) - WholeSeconds(1499), 1);
    EXPECT_EQ(WholeSeconds(3499) - WholeSeconds(2500), 1);
    EXPECT_EQ(WholeSeconds(4499) - WholeSeconds(3500), 0);
}

TEST(FolderCopy, FailuresAreReportedWithTheirPlace) {
    TempFolder place;
    place.File("Proyecto/take.wav");

    auto missing = platform::CopyFolder(place / "Missing", place / "Missing_Back");
    EXPECT_FALSE(missing.complete);
    EXPECT_NE(missing.failure.find("no existe"), std::string::npos) << missing.failure;

    auto empty = platform::CopyFolder("", "_Back");
    EXPECT_FALSE(empty.complete);

    // A folder with a trailing separator puts its backup inside itself, like a drive root's.
    auto inside = platform::CopyFolder(place / "Proyecto/", place / "Proyecto/_Back");
    EXPECT_FALSE(inside.complete);
    EXPECT_NE(inside.failure.find("dentro"), std::string::npos) << inside.failure;
    EXPECT_FALSE(std::filesystem::exists(place / "Proyecto/_Back"));

    place.File("Blocked_Back", "a file where the backup folder should go");
    auto blocked = platform::CopyFolder(place / "Proyecto", place / "Blocked_Back");
    EXPECT_FALSE(blocked.complete);
    EXPECT_NE(blocked.failure.find("Blocked_Back"), std::string::npos) << blocked.failure;
}

} // namespace
