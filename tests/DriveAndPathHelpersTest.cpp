// The drive queries and the further path helpers, on this machine's real volumes and files.

#include "search/Failure.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

using testing_support::SearchBench;
using testing_support::TempFolder;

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

TEST(PathHelpers, CompactPathKeepsTheLastComponentWhereItFits) {
    SearchBench bench;
    const std::string longPath = "/home/sonido/Proyectos/Grabación de la banda/Tomas/take01.wav";
    const struct {
        std::string path;
        std::int32_t maxChar;
        std::string expected;
    } cases[] = {
        {longPath, 0, ""},
        {longPath, 1, ""},
        {"/a/b.wav", 9, "/a/b.wav"},      // 8 characters fit in 9 - 1
        {"/a/b.wav", 100, "/a/b.wav"},
        {longPath, 21, "/home/.../take01.wav"},
        {longPath, 16, "/.../take01.wav"},
        {longPath, 12, "take01.w..."}, // not even the last component fits
        {longPath, 3, ".."},
        {"/ñandú/Grabación/take.wav", 20, "/ñandú/.../take.wav"}, // characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(bench.engine->CompactPath(c.path, c.maxChar), c.expected) << c.path << " " << c.maxChar;
    EXPECT_EQ(bench.engine->CompactPath(longPath), "");
    EXPECT_THROW(bench.engine->CompactPath(longPath, 258), RuntimeFailure);
    EXPECT_LE(bench.engine->CompactPath(std::string(400, 'x'), 257).size(), 256u);
}

TEST(PathHelpers, FileExistForFilesFoldersPatternsAndRoots) {
    TempFolder folder;
    folder.File("Tomas/take01.wav");
    folder.Folder("Vacia");
    folder.Link("Tomas/alias.wav", folder / "Tomas/take01.wav");
    folder.Link("Tomas/dangling.wav", folder / "Tomas/missing.wav");
    ASSERT_EQ(::mkfifo((folder / "Tomas/pipe.wav").c_str(), 0644), 0);
    SearchBench bench;
    const struct {
        std::string text;
        bool exists;
    } cases[] = {
        {folder / "Tomas/take01.wav", true},
        {folder / "Tomas", true},
        {folder / "Tomas/", true},          // the trailing separator is dropped
        {folder / "Tomas/*.WAV", true},     // a pattern: any entry that fits
        {folder / "Tomas/*.mp3", false},
        {folder / "Tomas/take0?.wav", true},
        {folder / "missing.wav", false},
        {"/", false},                       // a root: the directory search finds no entry
        {"", false},
        // A name is searched like a pattern: by the listing's rules, and only what it lists.
        {folder / "TOMAS/take01.wav", false}, // the folders on the way: as the file system finds them
        {folder / "Tomas/TAKE01.WAV", true},
        {folder / "Tomas/take01.wav.", true}, // a trailing dot is dropped
        {folder / "VACIA", true},
        {folder / "Tomas/alias.wav", true},   // a link to a file is a file
        {folder / "Tomas/dangling.wav", false},
        {folder / "Tomas/pipe.wav", false},
        {folder / "Tomas/pipe.*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bench.engine->FileExist(c.text), c.exists) << c.text;
}

TEST(PathHelpers, DesktopAnswersAreEmptyWithoutADesktop) {
    TempFolder folder;
    const std::string take = folder.File("take.wav", "RIFF");
    SearchBench bench;
    EXPECT_EQ(bench.engine->GetFileType(take), "");
    EXPECT_EQ(bench.engine->GetExecutable(take), "");
    EXPECT_EQ(bench.engine->LoadIcon(0x100, take), nullptr);
    EXPECT_FALSE(bench.engine->DrawIcon(take, 0));
    EXPECT_EQ(bench.engine->GetFormatSize(1536), "1.50 KB");
}

} // namespace
