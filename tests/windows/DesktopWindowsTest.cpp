// What the Windows shell tells about files: types, default programs, icons and number formats.

#include "platform/Applications.h"
#include "platform/win32/WindowsDesktop.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using testing_support::TempFolder;

// Folds ASCII letters to lower case so that program paths compare equal however the shell
// capitalizes them; the lambda takes unsigned char so bytes above 127 never reach tolower as
// negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(DesktopOnWindows, TextFilesOpenWithTheirAssociatedProgram) {
    TempFolder folder;
    const std::string notes = folder.File("notas.txt", "texto");
    platform::WindowsDesktop desktop;
    const std::string program = Lower(desktop.DefaultApplication(notes));
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(program.ends_with(".exe")) << program;
    // The desktop object and the free function must name the same program, compared in lower case.
    EXPECT_EQ(Lower(platform::DefaultApplicationFor(notes)), program);
    EXPECT_EQ(desktop.DefaultApplication(folder / "missing.txt"), "");
    EXPECT_EQ(platform::DefaultApplicationFor(folder / "missing.txt"), "");
    EXPECT_EQ(platform::DefaultApplicationFor(""), "");
    // A file of a type that nothing opens has no program.
    EXPECT_EQ(platform::DefaultApplicationFor(folder.File("toma.zzqx", "datos")), "");
}

TEST(DesktopOnWindows, AProgramOpensItself) {
    TempFolder folder;
    const std::string tool = folder.File("herramienta.exe", "MZ");
    // For an executable the answer is the file's own path, compared in lower case on both sides.
    EXPECT_EQ(Lower(platform::DefaultApplicationFor(tool)), Lower(tool));
}

TEST(DesktopOnWindows, TypesAndIconsOfFilesAndOfNothing) {
    TempFolder folder;
    const std::string notes = folder.File("notas.txt", "texto");
    platform::WindowsDesktop desktop;
    EXPECT_EQ(desktop.FileTypeDescription(folder / "missing.txt"), "");
    EXPECT_EQ(desktop.FileTypeDescription(""), "");

    const auto large = desktop.FileIcon(notes, 32);
    const auto small = desktop.FileIcon(notes, 16);
    ASSERT_FALSE(large->IsEmpty());
    ASSERT_FALSE(small->IsEmpty());
    // The 32 and 16 are requested icon sizes, so the larger request must come back wider.
    EXPECT_GT(large->Width(), small->Width());
    EXPECT_TRUE(desktop.FileIcon(folder / "missing.txt", 0)->IsEmpty());
    // All-zero arguments give no surface to draw on, so drawing reports failure.
    EXPECT_FALSE(desktop.DrawFileIcon(notes, 0, 0, 0, 0, 0)); // nothing to draw on
}

TEST(DesktopOnWindows, SizesUseTheUsersDecimalSeparator) {
    platform::WindowsDesktop desktop;
    const std::string separator = desktop.DecimalSeparator();
    ASSERT_FALSE(separator.empty());
    testing_support::RecordingUserInterface ui;
    const auto engine = cFindFiles::Create(ui, &desktop);
    // 1536 bytes is 1.5 KB, shown with two decimals and the user's separator, so "1,50 KB" where
    // the separator is a comma; 1023 stays below one KB and is shown in bytes.
    EXPECT_EQ(engine->GetFormatSize(1536), "1" + separator + "50 KB");
    EXPECT_EQ(engine->GetFormatSize(1023), "1023 bytes");
}

} // namespace
