// The helpers that ask the desktop: file types, default programs, icons and number formats.

#include "platform/qt/QtDesktop.h"
#include "support/RecordingUserInterface.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using testing_support::TempFolder;

// Points the desktop's databases of applications at a folder of the test's own, so that what is
// installed on the machine does not decide the answers; restores them afterwards. The machine's
// MIME database stays in reach, through a folder that holds nothing else.
class OwnApplications {
public:
    explicit OwnApplications(const TempFolder& folder) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        const QString mime = QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime", QStandardPaths::LocateDirectory);
        if (!mime.isEmpty()) folder.Link("mime-only/mime", mime.toStdString());
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (folder / "system-data:" + folder / "mime-only").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (folder / "system-config").c_str(), 1);
    }
    ~OwnApplications() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct DesktopBench {
    explicit DesktopBench(QLocale locale = QLocale(QLocale::Spanish, QLocale::Spain))
        : desktop(std::move(locale)), engine(cFindFiles::Create(ui, &desktop)) {}
    testing_support::RecordingUserInterface ui;
    platform::QtDesktop desktop;
    std::shared_ptr<cFindFiles> engine;
};

TEST(DesktopHelpers, FormatSizeInTheUsersDecimalNotation) {
    const double tebi = 1024.0 * 1024 * 1024 * 1024;
    const struct {
        double bytes;
        const char* spanish;
        const char* english;
    } cases[] = {
        {0, "0 bytes", "0 bytes"},
        {1, "1 bytes", "1 bytes"},
        {1023, "1023 bytes", "1023 bytes"},
        {1024, "1,00 KB", "1.00 KB"},
        {1536, "1,50 KB", "1.50 KB"},
        {1'048'575, "1024,00 KB", "1024.00 KB"},
        {1'048'576, "1,00 MB", "1.00 MB"},
        {5 * tebi, "5120,00 GB", "5120.00 GB"},
        {-2048, "-2048 bytes", "-2048 bytes"},
        {512.5, "512,5 bytes", "512.5 bytes"},
    };
    DesktopBench spanish;
    DesktopBench english(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto& c : cases) {
        EXPECT_EQ(spanish.engine->GetFormatSize(c.bytes), c.spanish) << c.bytes;
        EXPECT_EQ(english.engine->GetFormatSize(c.bytes), c.english) << c.bytes;
    }
}

TEST(DesktopHelpers, TypeDescriptionOfKnownAndUnknownFiles) {
    TempFolder folder;
    const std::string wav = folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    const std::string unknown = folder.File("take.qqzz", std::string("\x00\x01\x02\x03\xff", 5));
    DesktopBench bench;
    const std::string description = bench.engine->GetFileType(wav);
    EXPECT_NE(description.find("WAV"), std::string::npos) << description;
    EXPECT_EQ(bench.engine->GetFileType(unknown), "");
    EXPECT_EQ(bench.engine->GetFileType(folder / "missing.wav"), "");
}

TEST(DesktopHelpers, DefaultProgramOfAFileType) {
    TempFolder folder;
    const std::string wav = folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    const std::string text = folder.File("notes.txt", "las tomas buenas");
    folder.File("data/applications/barrelo-test-player.desktop",
                "[Desktop Entry]\nType=Application\nName=Reproductor\nExec=/bin/cat %f\nMimeType=audio/x-wav;\n");
    folder.File("config/mimeapps.list", "[Default Applications]\naudio/x-wav=missing.desktop;barrelo-test-player.desktop;\n");
    const OwnApplications own(folder);
    DesktopBench bench;
    EXPECT_EQ(bench.engine->GetExecutable(wav), "/bin/cat");
    EXPECT_EQ(bench.engine->GetExecutable(text), ""); // no program opens it
    EXPECT_EQ(bench.engine->GetExecutable(folder / "missing.wav"), "");
}

TEST(DesktopHelpers, DefaultProgramFromTheApplicationsCache) {
    TempFolder folder;
    const std::string wav = folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    folder.File("system-data/applications/player.desktop", "[Desktop Entry]\nType=Application\nExec=\"sh\" -c true\n");
    folder.File("system-data/applications/mimeinfo.cache", "[MIME Cache]\naudio/x-wav=player.desktop;\n");
    const OwnApplications own(folder);
    DesktopBench bench;
    const std::string program = bench.engine->GetExecutable(wav);
    EXPECT_TRUE(program == "/bin/sh" || program == "/usr/bin/sh") << program; // found on the PATH
}

TEST(DesktopHelpers, IconsAreLoadedAndDrawn) {
    TempFolder folder;
    const std::string wav = folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    DesktopBench bench;

    const auto large = bench.engine->LoadIcon(0x100, wav);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(large->IsEmpty());
    EXPECT_EQ(large->Width(), 32);
    EXPECT_EQ(bench.engine->LoadIcon(0x101, wav)->Width(), 16);
    EXPECT_TRUE(bench.engine->LoadIcon(0, wav)->IsEmpty()); // no icon asked for

    auto paintedPixels = [](const QImage& image, QRect area) {
        int painted = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) painted += qAlpha(image.pixel(x, y)) != 0;
        return painted;
    };
    QImage own(64, 64, QImage::Format_ARGB32);
    own.fill(Qt::transparent);
    EXPECT_TRUE(bench.engine->DrawIcon(wav, platform::QtDesktop::HandleOf(own))); // its own size, at (0, 0)
    EXPECT_GT(paintedPixels(own, QRect(0, 0, 32, 32)), 0);
    EXPECT_EQ(paintedPixels(own, QRect(32, 0, 32, 64)) + paintedPixels(own, QRect(0, 32, 32, 32)), 0);

    QImage placed(64, 64, QImage::Format_ARGB32);
    placed.fill(Qt::transparent);
    EXPECT_TRUE(bench.engine->DrawIcon(wav, platform::QtDesktop::HandleOf(placed), 40, 40, 16, 16));
    EXPECT_GT(paintedPixels(placed, QRect(40, 40, 16, 16)), 0);
    EXPECT_EQ(paintedPixels(placed, QRect(0, 0, 40, 64)), 0);

    EXPECT_FALSE(bench.engine->DrawIcon(folder / "missing.wav", platform::QtDesktop::HandleOf(placed)));
}

} // namespace
