/*
 * Reads the kernel's mount table through libmount into MountEntry rows. RAII deleters release
 * libmount tables and C streams. RowsOf keeps only rows in kernel format that name both a target
 * and a type. ParseMountInfoLine feeds a single line through an in-memory stream. MountHolding
 * finds a path's row by the mount id that statx reports, and falls back to a row holding only the
 * device.
 */
#include "platform/linux/MountTable.h"

#include <fcntl.h>
#include <libmount/libmount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <memory>

namespace platform {
namespace {

// Lets unique_ptr drop the table's reference with mnt_unref_table.
struct TableRelease {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
using Table = std::unique_ptr<libmnt_table, TableRelease>;

struct StreamClose {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// libmount getters may return null; a null becomes an empty string.
std::string TextOf(const char* text) { return text != nullptr ? text : ""; }

// libmount has undone the escapes of the mount point, the root, the source and the options.
MountEntry EntryOf(libmnt_fs* fs) {
    MountEntry entry;
    entry.id = static_cast<std::uint64_t>(mnt_fs_get_id(fs));
    const dev_t device = mnt_fs_get_devno(fs);
    // Formats the device number as "major:minor", for example "8:1".
    entry.device = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    entry.mountPoint = TextOf(mnt_fs_get_target(fs));
    entry.type = TextOf(mnt_fs_get_fstype(fs));
    entry.source = TextOf(mnt_fs_get_source(fs));
    entry.root = TextOf(mnt_fs_get_root(fs));
    entry.superOptions = TextOf(mnt_fs_get_fs_options(fs));
    return entry;
}

// Only rows in the kernel's own format: libmount would read another line as one of fstab.
std::vector<MountEntry> RowsOf(libmnt_table* table) {
    std::vector<MountEntry> rows;
    libmnt_iter* position = mnt_new_iter(MNT_ITER_FORWARD);
    // If the iterator cannot be made, the result is an empty table rather than a failure.
    if (position == nullptr) return rows;
    for (libmnt_fs* fs = nullptr; mnt_table_next_fs(table, position, &fs) == 0;)
        if (mnt_fs_is_kernel(fs) && mnt_fs_get_target(fs) != nullptr && mnt_fs_get_fstype(fs) != nullptr)
            rows.push_back(EntryOf(fs));
    mnt_free_iter(position);
    return rows;
}

Table ProcessTable() {
    Table table(mnt_new_table());
    // A parse failure gives a null table, which ReadMountTable turns into an empty vector.
    if (table && mnt_table_parse_file(table.get(), "/proc/self/mountinfo") != 0) table.reset();
    return table;
}

} // namespace

std::optional<MountEntry> ParseMountInfoLine(const std::string& line) {
    Table table(mnt_new_table());
    // The stream reads the line's own buffer without a copy; the mode is read-only.
    std::unique_ptr<std::FILE, StreamClose> stream(::fmemopen(const_cast<char*>(line.data()), line.size(), "r"));
    if (!table || !stream || line.empty()) return std::nullopt;
    if (mnt_table_parse_stream(table.get(), stream.get(), "mountinfo") != 0) return std::nullopt;
    std::vector<MountEntry> rows = RowsOf(table.get());
    // A line that yields no kernel-format row, or more than one, is not a row.
    if (rows.size() != 1) return std::nullopt;
    return std::move(rows.front());
}

std::vector<MountEntry> ReadMountTable() {
    const Table table = ProcessTable();
    return table ? RowsOf(table.get()) : std::vector<MountEntry>{};
}

std::optional<MountEntry> MountHolding(const std::string& path) {
    struct statx info {};
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) != 0) return std::nullopt;
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        if (const Table table = ProcessTable()) {
            // The match callback gives libmount nonzero on an equal id; the id is passed in
            // through the void pointer.
            const auto sameId = [](libmnt_fs* fs, void* id) {
                return static_cast<int>(static_cast<std::uint64_t>(mnt_fs_get_id(fs)) ==
                                        *static_cast<std::uint64_t*>(id));
            };
            libmnt_iter* position = mnt_new_iter(MNT_ITER_FORWARD);
            libmnt_fs* found = nullptr;
            std::uint64_t id = info.stx_mnt_id;
            const bool match =
                position != nullptr && mnt_table_find_next_fs(table.get(), position, sameId, &id, &found) == 0;
            if (position != nullptr) mnt_free_iter(position);
            if (match) return EntryOf(found);
        }
    }
    // The id is missing, or no row carries it: the row holds only statx's device and has an empty
    // type.
    MountEntry unseen;
    unseen.device = std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor);
    return unseen;
}

} // namespace platform
