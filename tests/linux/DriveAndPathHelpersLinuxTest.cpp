// The drive queries and path roots where drives are the mount table's volumes.

#include "search/Failure.h"
#include "support/SearchRecorder.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

namespace {

using testing_support::SearchBench;

TEST(DriveHelpers, RootFileSystemAndAPathOfNoVolume) {
    SearchBench bench;
    const auto& engine = *bench.engine;
    const std::string type = engine.GetDriveType("/");
    EXPECT_TRUE(type == "DRIVE_FIXED" || type == "DRIVE_REMOVABLE" || type == "DRIVE_REMOTE") << type;
    EXPECT_EQ(engine.GetDriveType("/proc/no/such/folder"), "DRIVE_NO_ROOT_DIR");
    EXPECT_EQ(engine.GetDriveType(""), "DRIVE_NO_ROOT_DIR");
    EXPECT_EQ(engine.GetDriveType("/dev/shm"), "DRIVE_RAMDISK");

    EXPECT_TRUE(engine.DriveIsReady("/"));
    EXPECT_FALSE(engine.DriveIsReady("/no/such/volume"));
    // The busy pointer covered the whole application during each query.
    ASSERT_EQ(bench.ui.pointers.size(), 4u);
    EXPECT_EQ(bench.ui.pointers[0].window, 0u);
    EXPECT_EQ(bench.ui.pointers[0].pointer, platform::MousePointer::Hourglass);
    EXPECT_EQ(bench.ui.pointers[1].pointer, platform::MousePointer::Default);
}

TEST(DriveHelpers, DiskSpaceIsTheVolumesTotalFree) {
    SearchBench bench;
    ByteAmount free, total;
    EXPECT_EQ(bench.engine->GetDiskFreeSpace("/", &free, &total), ByteAmount());
    struct statvfs volume {};
    ASSERT_EQ(::statvfs("/", &volume), 0);
    EXPECT_EQ(total, ByteAmount::FromBytes(std::uint64_t{volume.f_blocks} * volume.f_frsize));
    // Free space moves while the test runs; it is the total free (f_bfree), not what is free to us.
    const double expectedFree = static_cast<double>(volume.f_bfree) * volume.f_frsize;
    EXPECT_NEAR(free.ToDouble(), expectedFree, 64.0 * 1024 * 1024);
    EXPECT_GE(free.ToDouble(), static_cast<double>(volume.f_bavail) * volume.f_frsize - 64.0 * 1024 * 1024);

    bench.engine->GetDiskFreeSpace("/no/such/volume", &free, &total);
    EXPECT_EQ(free, ByteAmount());
    EXPECT_EQ(total, ByteAmount());
    bench.engine->GetDiskFreeSpace("/"); // the outputs may be left out
}

TEST(DriveHelpers, DriveInfoOfAVolumeAndOfNone) {
    SearchBench bench;
    std::int32_t serial = 12345;
    std::string label = "x", fileSystem = "x";
    bench.engine->GetDriveInfo("/", &serial, &label, &fileSystem);
    EXPECT_FALSE(fileSystem.empty());
    EXPECT_EQ(fileSystem.find('\0'), std::string::npos);
    std::int32_t again = 0;
    bench.engine->GetDriveInfo("/", &again);
    EXPECT_EQ(again, serial); // stable

    std::int32_t untouched = 777;
    bench.engine->GetDriveInfo("/no/such/volume", &untouched, &label, &fileSystem);
    EXPECT_EQ(untouched, 777);
    EXPECT_EQ(label, std::string(255, '\0'));
    EXPECT_EQ(fileSystem, std::string(255, '\0'));
}

TEST(PathHelpers, DriveFromPath) {
    SearchBench bench;
    EXPECT_EQ(bench.engine->GetDriveFromPath("/home/sonido/take01.wav"), "/");
    EXPECT_EQ(bench.engine->GetDriveFromPath("Audio/take01.wav"), "");
    EXPECT_EQ(bench.engine->GetDriveFromPath(""), "");
}

} // namespace
