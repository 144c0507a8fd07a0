// Times the backup copy of a project folder, which is on the disk when it returns, against
// `cp -a` of the same tree followed by `sync`.

#include "bench/BenchSupport.h"
#include "platform/FolderCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSparseFiles = 4;
// Four such files give 4 GiB of apparent size but only 64 MiB of data.
constexpr std::uint64_t kSparseSize = 1ULL << 30;  // 1 GiB each, mostly holes
constexpr std::uint64_t kSparseData = 16ULL << 20; // of which 16 MiB hold data
constexpr int kRealFiles = 20;
constexpr std::size_t kRealSize = 10 << 20; // 10 MiB of data each
constexpr int kSmallFiles = 20'000;

// A short write counts as a failure, like an error.
void WriteAt(int fd, std::uint64_t offset, const std::vector<char>& data) {
    if (::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(data.size()))
        throw std::runtime_error("cannot write the benchmark's files");
}

void BuildProject(const std::string& root) {
    // A fixed seed writes the same bytes on every run; the one 1 MiB chunk is reused for every
    // write.
    std::mt19937 random(42);
    std::vector<char> chunk(1 << 20);
    for (char& byte : chunk) byte = static_cast<char>(random());
    std::filesystem::create_directories(root + "/Audio");
    for (int i = 0; i < kSparseFiles; ++i) {
        const std::string path = root + "/Audio/Toma larga " + std::to_string(i) + ".wav";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::ftruncate(fd, static_cast<off_t>(kSparseSize));
        for (std::uint64_t written = 0; written < kSparseData; written += chunk.size())
            WriteAt(fd, (written / chunk.size()) * (kSparseSize / (kSparseData / chunk.size())), chunk);
        ::close(fd);
    }
    for (int i = 0; i < kRealFiles; ++i) {
        const std::string path = root + "/Audio/Toma " + std::to_string(i) + ".wav";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // These files are written whole, ten chunks one after another.
        for (std::size_t written = 0; written < kRealSize; written += chunk.size()) WriteAt(fd, written, chunk);
        ::close(fd);
    }
    for (int i = 0; i < kSmallFiles; ++i) {
        // 200 files per folder, Peaks/0 to Peaks/99; each folder is made with its first file.
        const std::string folder = root + "/Peaks/" + std::to_string(i / 200);
        if (i % 200 == 0) std::filesystem::create_directories(folder);
        // Sizes cycle through seven values, from 512 to 3,584 bytes.
        std::ofstream(folder + "/take" + std::to_string(i) + ".hdp").write(chunk.data(), 512 + (i % 7) * 512);
    }
}

} // namespace

int main() {
    bench::ScratchFolder scratch;
    const std::string project = scratch.Path() + "/Proyecto";
    BuildProject(project);
    ::sync();

    std::vector<double> ours, cp;
    // One incomplete copy in any round makes the run fail.
    bool complete = true;
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        const std::string backup = scratch.Path() + "/Proyecto_Back";
        const std::string copy = scratch.Path() + "/copia";
        auto timeOurs = [&] {
            ours.push_back(
                bench::FastestOf(1, [&] { complete = complete && platform::CopyFolder(project, backup).complete; }));
            ::sync();
        };
        auto timeCp = [&] {
            cp.push_back(bench::FastestOf(1, [&] {
                // cp's sync is inside its timing, since cp returns before its data is written out.
                // cp's exit code is not checked.
                bench::RunProgram({"cp", "-a", project, copy}, nullptr);
                ::sync();
            }));
        };
        // Each goes first in turn, so that neither always meets the other's write-back.
        if (round % 2 == 0) {
            timeOurs();
            timeCp();
        } else {
            timeCp();
            timeOurs();
        }
        // Both copies go and are written out, so that each round starts from the same disk, with
        // the backup's path free again.
        std::filesystem::remove_all(backup);
        std::filesystem::remove_all(copy);
        ::sync();
    }
    std::printf("project: %d sparse files of %llu MiB (%llu MiB of data each), %d files of %zu MiB, %d small files\n",
                kSparseFiles, static_cast<unsigned long long>(kSparseSize >> 20),
                static_cast<unsigned long long>(kSparseData >> 20), kRealFiles, kRealSize >> 20, kSmallFiles);
    auto list = [](const std::vector<double>& times) {
        std::string text;
        // Whole milliseconds, cut: 0.1239 s shows as "123".
        for (double time : times) text += (text.empty() ? "" : ", ") + std::to_string(static_cast<int>(time * 1e3));
        return text;
    };
    std::printf("rounds in ms: backup copy %s; cp -a and sync %s\n", list(ours).c_str(), list(cp).c_str());
    std::printf(
        "median of %d rounds, taking turns at going first: backup copy %.1f ms, cp -a and sync %.1f ms, ratio %.2f "
        "(target at most 1.1)%s\n",
        kRounds, bench::Median(ours) * 1e3, bench::Median(cp) * 1e3, bench::Median(ours) / bench::Median(cp),
        complete ? "" : "; COPY INCOMPLETE");
    return complete ? 0 : 1;
}
