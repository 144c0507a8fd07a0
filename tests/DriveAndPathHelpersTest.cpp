// The further path helpers, on this machine's real files.

#include "platform/Paths.h"
#include "search/Failure.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using testing_support::NativePath;
using testing_support::SearchBench;
using testing_support::TempFolder;

TEST(PathHelpers, CompactPathKeepsTheLastComponentWhereItFits) {
    SearchBench bench;
    const std::string longPath = NativePath("/home/sonido/Proyectos/Grabación de la banda/Tomas/take01.wav");
    const struct {
        std::string path;
        std::int32_t maxChar;
        std::string expected;
    } cases[] = {
        {longPath, 0, ""},
        {longPath, 1, ""},
        {"/a/b.wav", 9, "/a/b.wav"}, // 8 characters fit in 9 - 1
        {"/a/b.wav", 100, "/a/b.wav"},
        {longPath, 21, "/home/.../take01.wav"},
        {longPath, 16, "/.../take01.wav"},
        {longPath, 12, "take01.w..."}, // not even the last component fits
        {longPath, 3, ".."},
        {"/ñandú/Grabación/take.wav", 20, "/ñandú/.../take.wav"}, // characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(bench.engine->CompactPath(NativePath(c.path), c.maxChar), NativePath(c.expected))
            << c.path << " " << c.maxChar;
    EXPECT_EQ(bench.engine->CompactPath(longPath), "");
    EXPECT_THROW(bench.engine->CompactPath(longPath, 258), RuntimeFailure);
    EXPECT_LE(bench.engine->CompactPath(std::string(400, 'x'), 257).size(), 256u);
}

TEST(PathHelpers, FileExistForFilesFoldersPatternsAndRoots) {
    TempFolder folder;
    folder.File("Tomas/take01.wav");
    folder.Folder("Vacia");
    SearchBench bench;
    const struct {
        std::string text;
        bool exists;
    } cases[] = {
        {folder / "Tomas/take01.wav", true},
        {folder / "Tomas", true},
        {folder / "Tomas/", true},      // the trailing separator is dropped
        {folder / "Tomas/*.WAV", true}, // a pattern: any entry that fits
        {folder / "Tomas/*.mp3", false},
        {folder / "Tomas/take0?.wav", true},
        {folder / "missing.wav", false},
        {platform::PathRoot(folder.Path()), false}, // a root: the directory search finds no entry
        {"", false},
        // A name is searched like a pattern: by the listing's rules.
        {folder / "Tomas/TAKE01.WAV", true},
        {folder / "Tomas/take01.wav.", true}, // a trailing dot is dropped
        {folder / "VACIA", true},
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
