// The helpers that ask the desktop: file types, default programs, icons and number formats.

#include "platform/qt/QtDesktop.h"
#include "support/RecordingUserInterface.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

using testing_support::TempFolder;

// The "mime" folders of the system's data folders that XDG_DATA_DIRS names (the freedesktop.org
// default where it is unset) and that hold a database. The user's own folder is left out: it is
// often empty or holds the few types of one program, and the answers here must not depend on it.
std::vector<std::string> SystemMimeFolders() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(value != nullptr && *value != '\0' ? value : "/usr/local/share:/usr/share");
    std::vector<std::string> folders;
    for (std::string data; std::getline(list, data, ':');) {
        if (data.empty()) continue;
        const std::filesystem::path mime = std::filesystem::path(data) / "mime";
        std::error_code ignored;
        if (std::filesystem::exists(mime / "mime.cache", ignored) ||
            std::filesystem::is_directory(mime / "packages", ignored))
            folders.push_back(mime.string());
    }
    return folders;
}

// Points the desktop's folders at folders of the test's own, so that neither the applications
// installed on the machine, nor what the user's home holds, nor the desktop in use decide the
// answers; restores them afterwards. The system's MIME databases stay in reach, each through a folder that holds nothing
// else; the user's data folder is the test's "data", without a MIME folder of its own.
class OwnDesktopFolders {
public:
    explicit OwnDesktopFolders(const TempFolder& folder) {
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        const std::vector<std::string> mimeFolders = SystemMimeFolders();
        if (mimeFolders.empty())
            throw std::runtime_error("no MIME database in the system's data folders (shared-mime-info)");
        std::string dataFolders = folder / "system-data";
        for (std::size_t i = 0; i < mimeFolders.size(); ++i) {
            const std::string holder = "system-mime-" + std::to_string(i);
            folder.Link(holder + "/mime", mimeFolders[i]);
            dataFolders += ":" + folder / holder;
        }
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", dataFolders.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (folder / "system-config").c_str(), 1);
        // The desktop in use has lists of its own; a case that wants one names it.
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }
    ~OwnDesktopFolders() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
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
    const OwnDesktopFolders own(folder);
    DesktopBench bench;
    const std::string description = bench.engine->GetFileType(wav);
    EXPECT_NE(description.find("WAV"), std::string::npos) << description;
    EXPECT_EQ(bench.engine->GetFileType(unknown), "");
    EXPECT_EQ(bench.engine->GetFileType(folder / "missing.wav"), "");
}

// What a freshly started process learns from the desktop: for each file the description of its
// type and the program that opens it, two lines per file.
std::vector<std::string> AskAFreshProcess(const std::vector<std::string>& paths) {
    QStringList arguments;
    for (const std::string& path : paths) arguments << QString::fromStdString(path);
    QProcess probe;
    probe.start(BARRELO_DESKTOP_PROBE, arguments);
    const bool finished = probe.waitForFinished(-1);
    EXPECT_TRUE(finished && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        << probe.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    std::istringstream output(probe.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(output, line);) lines.push_back(line);
    return lines;
}

// The desktop's default programs are read once per process and kept, so every case asks a
// process started after its folders were made.
std::string ProgramFromAFreshProcess(const std::string& path) {
    const std::vector<std::string> answers = AskAFreshProcess({path});
    return answers.size() == 2 ? answers[1] : "(no answer)";
}

TEST(DesktopHelpers, DefaultProgramOfAFileType) {
    TempFolder folder;
    const std::string wav = folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    const std::string text = folder.File("notes.txt", "las tomas buenas");
    folder.File("data/applications/barrelo-test-player.desktop",
                "[Desktop Entry]\nType=Application\nName=Reproductor\nExec=/bin/cat %f\nMimeType=audio/x-wav;\n");
    folder.File("config/mimeapps.list",
                "[Default Applications]\naudio/x-wav=missing.desktop;barrelo-test-player.desktop;\n");
    const OwnDesktopFolders own(folder);
    const std::vector<std::string> answers = AskAFreshProcess({wav, text, folder / "missing.wav"});
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[1], "/bin/cat");
    EXPECT_EQ(answers[3], ""); // no program opens it
    EXPECT_EQ(answers[5], "");
}

// An entry installed as a package installs it: the entry says which types it opens, and the
// applications cache beside it repeats that; its program is named without a folder.
TEST(DesktopHelpers, DefaultProgramOfAnInstalledEntryIsFoundOnThePath) {
    TempFolder folder;
    const std::string wav = folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    folder.File("system-data/applications/player.desktop",
                "[Desktop Entry]\nType=Application\nName=Reproductor\nExec=\"sh\" -c true\nMimeType=audio/x-wav;\n");
    folder.File("system-data/applications/mimeinfo.cache", "[MIME Cache]\naudio/x-wav=player.desktop;\n");
    const OwnDesktopFolders own(folder);
    const std::string program = ProgramFromAFreshProcess(wav);
    EXPECT_TRUE(program == "/bin/sh" || program == "/usr/bin/sh") << program; // found on the PATH
}

// Installs a desktop entry for /bin/cat in the user's applications folder that says it opens
// `type`, as a package installs one: the entry, and the applications cache that repeats it.
void InstallCatPlayer(const TempFolder& folder, const std::string& type) {
    folder.File("data/applications/cat-player.desktop",
                "[Desktop Entry]\nType=Application\nName=Gato\nExec=/bin/cat %f\nMimeType=" + type + ";\n");
    folder.File("data/applications/mimeinfo.cache", "[MIME Cache]\n" + type + "=cat-player.desktop;\n");
}

// The rules of the desktop's default applications, each case in a desktop of its own: two
// programs, /bin/cat and /bin/echo, tell which entry won.
TEST(DesktopHelpers, DefaultProgramsFollowTheDesktopsRules) {
    const std::string catPlayer = "[Desktop Entry]\nType=Application\nName=Gato\nExec=/bin/cat %f\n";
    const std::string echoPlayer = "[Desktop Entry]\nType=Application\nName=Eco\nExec=/bin/echo %f\n";
    const struct {
        const char* rule;
        const char* file; // the file asked about, made by `make`
        std::function<void(const TempFolder&)> make;
        const char* desktop; // XDG_CURRENT_DESKTOP, or none
        std::string program; // the answer; "self" for the file's own path
    } cases[] = {
        {"the current desktop's own list comes before the common one", "take.wav",
         [&](const TempFolder& f) {
             f.File("data/applications/cat-player.desktop", catPlayer);
             f.File("data/applications/echo-player.desktop", echoPlayer);
             f.File("config/mimeapps.list", "[Default Applications]\naudio/x-wav=cat-player.desktop;\n");
             f.File("config/kde-mimeapps.list", "[Default Applications]\naudio/x-wav=echo-player.desktop;\n");
         },
         "KDE", "/bin/echo"},
        {"a removed association takes back what an entry says it opens", "take.wav",
         [&](const TempFolder& f) {
             InstallCatPlayer(f, "audio/x-wav");
             f.File("config/mimeapps.list", "[Removed Associations]\naudio/x-wav=cat-player.desktop;\n");
         },
         nullptr, ""},
        {"without one, an entry that says it opens the type is the program", "take.wav",
         [&](const TempFolder& f) { InstallCatPlayer(f, "audio/x-wav"); }, nullptr, "/bin/cat"},
        {"a type falls back on its parents' parents: C++ source on plain text", "main.cpp",
         [&](const TempFolder& f) { InstallCatPlayer(f, "text/plain"); }, nullptr, "/bin/cat"},
        {"a desktop-file id names a subfolder", "take.wav",
         [&](const TempFolder& f) {
             f.File("system-data/applications/kde/player.desktop", echoPlayer);
             f.File("config/mimeapps.list", "[Default Applications]\naudio/x-wav=kde-player.desktop;\n");
         },
         nullptr, "/bin/echo"},
        {"a program that the user may run is its own program", "herramienta",
         [&](const TempFolder& f) { std::filesystem::copy_file("/bin/true", f / "herramienta"); }, nullptr, "self"},
        {"a program that the user may not run is not", "herramienta",
         [&](const TempFolder& f) {
             std::filesystem::copy_file("/bin/true", f / "herramienta");
             std::filesystem::permissions(f / "herramienta", std::filesystem::perms::owner_read);
         },
         nullptr, ""},
        {"a script opens in the program for text, as the file manager opens it", "notas.sh",
         [&](const TempFolder& f) {
             InstallCatPlayer(f, "text/plain");
             f.File("notas.sh", "#!/bin/sh\necho hola\n");
             std::filesystem::permissions(f / "notas.sh", std::filesystem::perms::owner_all);
         },
         nullptr, "/bin/cat"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
        folder.File("main.cpp", "int main() { return 0; }\n");
        c.make(folder);
        const OwnDesktopFolders own(folder);
        if (c.desktop != nullptr) ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
        const std::string file = folder / c.file;
        EXPECT_EQ(ProgramFromAFreshProcess(file), c.program == "self" ? file : c.program) << c.rule;
    }
}

// Compiles the packages of a MIME folder into its database, as a program's installer does.
void CompileMimeDatabase(const std::string& mimeFolder) {
    QProcess compiler;
    compiler.start("update-mime-database", {QString::fromStdString(mimeFolder)});
    if (!compiler.waitForFinished(-1) || compiler.exitStatus() != QProcess::NormalExit || compiler.exitCode() != 0)
        throw std::runtime_error("update-mime-database (shared-mime-info) could not compile " + mimeFolder);
}

// The user's own MIME folder, in the states that other programs leave it in, never hides the
// system's types: the toolkit merges every database folder, the user's first.
TEST(DesktopHelpers, TypesAndProgramsSurviveTheUsersOwnMimeFolder) {
    TempFolder folder;
    const std::string wav = folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    const std::string patch = folder.File("update.msp", std::string("\x00\x01\x02\x03\xff", 5));
    folder.File("system-data/applications/barrelo-test-player.desktop",
                "[Desktop Entry]\nType=Application\nName=Reproductor\nExec=/bin/cat %f\nMimeType=audio/x-wav;\n");
    folder.File("config/mimeapps.list", "[Default Applications]\naudio/x-wav=barrelo-test-player.desktop;\n");
    // One type of another program, as wine writes it for a Windows program's extension.
    const std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-wine-extension-msp\">\n"
        "    <glob pattern=\"*.msp\"/>\n"
        "    <comment>Windows Installer Patch</comment>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    auto writePackage = [&](const std::string& mime) {
        std::filesystem::create_directories(mime + "/packages");
        std::ofstream(mime + "/packages/x-wine-extension-msp.xml") << package;
    };
    const OwnDesktopFolders own(folder);

    const struct {
        const char* home;
        std::function<void(const std::string& mime)> make;
        bool ownTypeKnown;
    } cases[] = {
        {"no MIME folder", [](const std::string&) {}, false},
        {"an empty folder", [](const std::string& mime) { std::filesystem::create_directories(mime); }, false},
        {"packages never compiled", writePackage, true},
        {"another program's database",
         [&](const std::string& mime) {
             writePackage(mime);
             CompileMimeDatabase(mime);
         },
         true},
        {"a database whose packages were removed since",
         [&](const std::string& mime) {
             writePackage(mime);
             CompileMimeDatabase(mime);
             std::filesystem::remove_all(mime + "/packages");
         },
         true},
        {"a cache in an older format, beside its packages",
         [&](const std::string& mime) {
             writePackage(mime);
             CompileMimeDatabase(mime);
             // The cache's minor version, which follows its major version, goes back to 0.
             std::fstream cache(mime + "/mime.cache", std::ios::in | std::ios::out | std::ios::binary);
             cache.seekp(2);
             cache.write("\0\0", 2);
         },
         true},
    };

    std::optional<std::string> systemDescription;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string home = folder / ("home-" + std::to_string(i));
        std::filesystem::create_directories(home);
        c.make(home + "/mime");
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);

        const std::vector<std::string> answers = AskAFreshProcess({wav, patch});
        ASSERT_EQ(answers.size(), 4u) << c.home;
        // The first case, with no folder of the user's, tells what the system's database says.
        if (!systemDescription) {
            systemDescription = answers[0];
            EXPECT_NE(systemDescription->find("WAV"), std::string::npos) << *systemDescription;
        }
        EXPECT_EQ(answers[0], *systemDescription) << c.home;
        EXPECT_EQ(answers[1], "/bin/cat") << c.home;
        EXPECT_EQ(answers[2], c.ownTypeKnown ? "Windows Installer Patch" : "") << c.home;
        EXPECT_EQ(answers[3], "") << c.home; // no program opens it
    }
}

TEST(DesktopHelpers, IconsAreLoadedAndDrawn) {
    TempFolder folder;
    const std::string wav = folder.File("take.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    const OwnDesktopFolders ownFolders(folder);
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
