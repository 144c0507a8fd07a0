// The folders where nothing may be deleted: the system's folders and the homes, network file
// systems, and folders whose files another mount shows too (bindfs, fuse-overlayfs, a kernel
// overlay's layers).

#include "platform/CleanupFolder.h"
#include "platform/linux/FolderTrust.h"
#include "platform/linux/MountTable.h"
#include "support/CleanupRun.h"
#include "support/FileHolder.h"
#include "support/HomeFolder.h"
#include "support/Isolation.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using platform::FolderLimit;
using platform::MountTrust;
using testing::ElementsAre;
using testing_support::CleanUp;
using testing_support::FileHolder;
using testing_support::HomeFolder;
using testing_support::ScopedMount;
using testing_support::TempFolder;

// Tests how cleanup decides where it must not delete. Rows of the mount table are parsed and
// sorted by TrustOf into local, network, server-lease and another-view mounts, and OverlayLayers
// pulls an overlay's layer folders out of its options. CleanupLimitOf is then checked on real
// folders: system folders and the home, a bind mount of one, and folders seen through bindfs,
// fuse-overlayfs or a kernel overlay. Tests that mount anything first need UsePrivateMounts and
// skip without it; each mount is held by a scoped object that unmounts it when it goes. With a
// file held through another mount, in each way of kWays, CleanUp must hand the file back as not
// deleted and leave it on disk.
bool Exists(const std::string& path) { return platform::PathExists(path); }

// Every way in which a program may hold a file through another mount.
constexpr FileHolder::Way kWays[] = {FileHolder::Way::Reading, FileHolder::Way::Writing, FileHolder::Way::Mapped,
                                     FileHolder::Way::NoAccess, FileHolder::Way::PathOnly};

TEST(FolderTrust, EachKindOfFileSystemByItsRowOfTheMountTable) {
    // The sources that the disk test says are a block device or an image file.
    const std::set<std::string> disks = {"/dev/sdb1", "/dev/loop3", "/media/imagenes/ntfs.img"};
    // Only these three sources count as disks. So the plain "fuse" row whose source is the image
    // file is Local, while the plain "fuse" row whose source is a home folder is AnotherView.
    const auto isDisk = [&](const std::string& source) { return disks.count(source) != 0; };
    // The options decide as much as the type does: nfs at vers=3 is Network, while nfs4 or
    // vers=4.1 is ServerLease. cifs and smb3 with cache=strict are ServerLease, but the same cifs
    // row with locallease added falls back to Network.
    const struct {
        const char* line;
        MountTrust trust;
    } rows[] = {
        {"101 28 0:50 / /mnt/nas rw,relatime - nfs nas:/export rw,vers=3,rsize=1048576,proto=tcp,addr=10.0.0.2",
         MountTrust::Network},
        {"102 28 0:51 / /mnt/nas4 rw,relatime - nfs4 nas:/export rw,vers=4.2,rsize=1048576,clientaddr=10.0.0.3",
         MountTrust::ServerLease},
        {"103 28 0:52 / /mnt/nas41 rw,relatime - nfs nas:/export rw,vers=4.1,proto=tcp", MountTrust::ServerLease},
        {"104 28 0:53 / /mnt/smb rw,relatime - cifs //nas/audio rw,vers=3.1.1,cache=strict,uid=1000",
         MountTrust::ServerLease},
        {"105 28 0:54 / /mnt/smb3 rw,relatime - smb3 //nas/audio rw,vers=3.0,cache=strict", MountTrust::ServerLease},
        {"106 28 0:55 / /mnt/local rw,relatime - cifs //nas/audio rw,vers=3.0,locallease,cache=strict",
         MountTrust::Network},
        {"107 28 0:56 / /mnt/ssh rw,nosuid,nodev - fuse.sshfs yo@estudio:/proyectos rw,user_id=0,group_id=0",
         MountTrust::Network},
        {"108 28 0:57 / /mnt/nube rw,nosuid,nodev - fuse.rclone nube: rw,user_id=1000,group_id=1000",
         MountTrust::Network},
        {"109 28 0:58 / /mnt/host rw,relatime - 9p hostshare rw,trans=virtio,version=9p2000.L", MountTrust::Network},
        {"110 28 0:59 / /mnt/dav rw,relatime - davfs http://nas/dav rw", MountTrust::Network},
        {"111 28 0:60 / /mnt/vm rw,relatime - virtiofs shared rw", MountTrust::Network},
        {"112 28 8:17 / /media/DATOS rw,relatime - ext4 /dev/sdb1 rw", MountTrust::Local},
        {"113 28 0:40 / /home rw,relatime - btrfs /dev/nvme0n1p2 rw,ssd,subvol=/@home", MountTrust::Local},
        {"114 28 8:18 / /srv/audio rw,relatime - xfs /dev/sdb2 rw,attr2", MountTrust::Local},
        {"115 28 8:33 / /media/yo/TARJETA rw,nosuid - vfat /dev/sdc1 rw,fmask=0022", MountTrust::Local},
        {"116 28 8:34 / /media/yo/SD rw,nosuid - exfat /dev/sdc2 rw,fmask=0022", MountTrust::Local},
        {"117 28 8:35 / /media/yo/NTFS rw,nosuid - fuseblk /dev/sdb1 rw,user_id=0,default_permissions",
         MountTrust::Local},
        {"118 28 0:61 / /media/yo/IMG rw - fuse /media/imagenes/ntfs.img rw,user_id=0,group_id=0", MountTrust::Local},
        {"119 28 0:62 / /tmp rw - tmpfs tmpfs rw,size=1024k", MountTrust::Local},
        {"120 28 0:63 / /merged rw - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w", MountTrust::Local},
        {"121 28 0:64 / /vista rw,nosuid - fuse.bindfs /home/yo/proyecto rw,user_id=0", MountTrust::AnotherView},
        {"122 28 0:65 / /vista2 rw,nosuid - fuse /home/yo/proyecto rw,user_id=0", MountTrust::AnotherView},
        {"123 28 0:66 / /capas rw,nodev - fuse.fuse-overlayfs fuse-overlayfs rw,user_id=0", MountTrust::AnotherView},
        {"124 28 0:67 / /fat rw - fuse.fusefat fusefat rw,user_id=0", MountTrust::Local}, // a FAT disk's driver
        {"125 28 0:68 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000", MountTrust::Network},
        {"126 28 0:69 / /cifrado rw - fuse.gocryptfs /home/yo/.cifrado rw,user_id=1000", MountTrust::AnotherView},
        // Cluster file systems: the disk is shared by every machine of the studio.
        {"127 28 253:2 / /estudio rw,relatime - gfs2 /dev/mapper/san rw", MountTrust::Network},
        {"128 28 253:3 / /san rw,relatime - ocfs2 /dev/sdd1 rw", MountTrust::Network},
        {"129 28 0:70 / /gpfs rw,relatime - gpfs gpfs0 rw", MountTrust::Network},
    };
    // ASSERT_TRUE returns from the whole test, so a line that fails to parse leaves every later
    // row unchecked.
    for (const auto& row : rows) {
        const auto mount = platform::ParseMountInfoLine(row.line);
        ASSERT_TRUE(mount.has_value()) << row.line;
        EXPECT_EQ(platform::TrustOf(*mount, isDisk), row.trust) << row.line;
    }
}

// The kernel's octal escapes are undone before the option's own escapes. For example,
// lo\134\054w\134:er first becomes lo\,w\:er and then lo,w:er, and only unescaped colons split the
// layers.
TEST(FolderTrust, LayersOfAKernelOverlayWithTheirEscapesUndone) {
    const struct {
        const char* line;
        // Layers come in the order lowerdirs, datadirs, upperdir, workdir. The "::" that marks
        // data layers adds no empty entry, and a non-overlay row yields none even when its source
        // contains "lowerdir=".
        std::vector<std::string> layers;
    } rows[] = {
        // As the kernel writes a lower folder named "lo,w:er": the option's own backslashes escaped.
        {R"(75 50 0:43 / /tmp/ovt/m rw,relatime - overlay overlay rw,lowerdir=/a/lo\134\054w\134:er:/b,upperdir=/c,workdir=/d,uuid=on)",
         {"/a/lo,w:er", "/b", "/c", "/d"}},
        {"76 50 0:44 / /m rw - overlay overlay ro,lowerdir=/l1:/l2::/data,redirect_dir=follow",
         {"/l1", "/l2", "/data"}},
        {"77 50 0:45 / /m rw - overlay overlay rw,lowerdir+=/l1,lowerdir+=/l2,datadir+=/d1,upperdir=/u,workdir=/w",
         {"/l1", "/l2", "/d1", "/u", "/w"}},
        {R"(78 50 0:46 / /m rw - overlay overlay rw,lowerdir=/con\040espacio,upperdir=/u,workdir=/w)",
         {"/con espacio", "/u", "/w"}},
        {"79 50 0:47 / /m rw - tmpfs lowerdir=/x rw,size=1k", {}},
    };
    for (const auto& row : rows) {
        const auto mount = platform::ParseMountInfoLine(row.line);
        ASSERT_TRUE(mount.has_value()) << row.line;
        EXPECT_EQ(platform::OverlayLayers(*mount), row.layers) << row.line;
    }
}

// A folder is judged by where it resolves, not by its spelling. A trailing slash, a "..", or a
// link to /etc all land on the same limit as the plain path.
TEST(FolderTrust, SystemFoldersAndHomesByWhatTheyAreNotHowTheyAreSpelled) {
    TempFolder place;
    const HomeFolder home(place.Folder("casa"));
    const std::string project = place.Folder("casa/Proyectos/Disco");
    const std::string etcLink = place.Link("etc", "/etc");
    // /var/lib is a system folder, but /var/tmp is expected to be None, so not everything under a
    // system folder inherits the limit.
    const std::string scratch = "/var/tmp";
    const struct {
        std::string folder;
        FolderLimit limit;
    } rows[] = {
        {"/", FolderLimit::SystemFolder},
        {"/etc", FolderLimit::SystemFolder},
        {"/etc/", FolderLimit::SystemFolder},
        {"/usr/share", FolderLimit::SystemFolder}, // inside a folder of the system
        {"/usr/bin/../lib", FolderLimit::SystemFolder},
        {"/var/lib", FolderLimit::SystemFolder},
        {"/proc/self", FolderLimit::SystemFolder},
        {"/root", FolderLimit::SystemFolder},
        {etcLink, FolderLimit::SystemFolder},        // a link to one
        {place / "casa", FolderLimit::SystemFolder}, // the user's home
        {place / "casa/", FolderLimit::SystemFolder},
        {project, FolderLimit::None}, // a folder inside the home
        {place / "casa/Proyectos", FolderLimit::None},
        {place.Path(), FolderLimit::None},
        {scratch, FolderLimit::None},
    };
    for (const auto& row : rows) EXPECT_EQ(platform::CleanupLimitOf(row.folder), row.limit) << row.folder;
    // This is only checked where the machine has a /home, so it is not skipped as a failure
    // elsewhere.
    if (std::filesystem::is_directory("/home")) {
        EXPECT_EQ(platform::CleanupLimitOf("/home"), FolderLimit::SystemFolder);
    }
}

// A bind mount shows /usr/share under another name; a disk mounted inside a system folder (a card
// under /run/media) is a file system of its own and may be cleaned.
TEST(FolderTrust, SystemFolderBoundElsewhereAndDiskMountedInsideOne) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder place;
    std::string why;
    const auto bound = ScopedMount::Bind("/usr/share", place / "compartido", why);
    if (!bound) GTEST_SKIP() << why;
    // The limit follows the bind mount's source, so the bound folder and everything below it count
    // as /usr/share.
    EXPECT_EQ(platform::CleanupLimitOf(place / "compartido"), FolderLimit::SystemFolder);
    EXPECT_EQ(platform::CleanupLimitOf(place / "compartido/doc"), FolderLimit::SystemFolder);

    // The process id keeps two runs from sharing a mount point under /run.
    const std::string card = "/run/barrelo-tarjeta-" + std::to_string(::getpid());
    const std::string plain = card + "-carpeta";
    std::filesystem::create_directories(plain);
    {
        const auto disk = ScopedMount::Make("tmpfs", "tmpfs", card, "size=1m", why);
        if (disk) {
            // The tmpfs is a file system of its own, so it escapes the /run limit. The plain
            // folder beside it, on /run's own mount, keeps the limit.
            EXPECT_EQ(platform::CleanupLimitOf(card), FolderLimit::None);
            EXPECT_EQ(platform::CleanupLimitOf(plain), FolderLimit::SystemFolder);
        } else {
            ADD_FAILURE() << why;
        }
    }
    // Closing the block first unmounts the tmpfs, so its mount point is an empty folder again by
    // the time it is removed.
    std::filesystem::remove(card);
    std::filesystem::remove(plain);
}

TEST(FolderTrust, NothingInTheHomeItselfIsDeleted) {
    TempFolder place;
    const HomeFolder home(place.Path());
    const std::string take = place.File("take.wav");
    const std::string kept = place.File("Proyecto/kept.wav");
    platform::CleanupFolder folder(place.Path());
    // The home itself is a system folder even when it is a temporary folder. Every file directly
    // in it is reported in use and judged Unjudgeable, so CleanUp returns it untouched.
    EXPECT_EQ(folder.Limit(), FolderLimit::SystemFolder);
    EXPECT_TRUE(folder.IsInUse(take));
    EXPECT_EQ(folder.Delete(take), platform::Removal::Unjudgeable);
    EXPECT_THAT(CleanUp(place.Path(), {take}), ElementsAre(take));
    EXPECT_TRUE(Exists(take));
    // A project inside the home is cleaned.
    EXPECT_TRUE(CleanUp(place / "Proyecto", {kept}).empty());
    EXPECT_FALSE(Exists(kept));
}

// A FUSE file system mounted by its daemon for one test, unmounted at the end, which ends the
// daemon.
class FuseMount {
public:
    // Returns null with the reason in why, either when /dev/fuse cannot be opened for reading and
    // writing or when the daemon's command exits non-zero. The target folder is created before the
    // command runs, because a FUSE daemon needs an existing mount point.
    static std::unique_ptr<FuseMount> Start(const std::vector<std::string>& command, const std::string& target,
                                            std::string& why) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "no /dev/fuse";
            return nullptr;
        }
        std::filesystem::create_directories(target);
        const int code = testing_support::RunProgram(command);
        if (code != 0) {
            why = command[0] + " failed (" + std::to_string(code) + "; the package may be missing)";
            return nullptr;
        }
        return std::unique_ptr<FuseMount>(new FuseMount(target));
    }
    ~FuseMount() {
        // A plain unmount fails while the mount is busy. The lazy MNT_DETACH then detaches it
        // anyway, and the daemon ends once nothing uses it.
        if (::umount2(target_.c_str(), 0) != 0) ::umount2(target_.c_str(), MNT_DETACH);
    }
    // Copying is deleted so that only one object ever unmounts a given target.
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

private:
    // Private, so that a FuseMount exists only after Start has seen its command succeed.
    explicit FuseMount(std::string target) : target_(std::move(target)) {}
    std::string target_;
};

TEST(FolderTrust, BindfsViewOfTheProject) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder place, elsewhere;
    const std::string project = place.Folder("proyecto");
    const std::string take = place.File("proyecto/Sub/take.wav");
    std::string why;
    const auto view = FuseMount::Start({"bindfs", project, place / "vista"}, place / "vista", why);
    if (!view) GTEST_SKIP() << why;

    // The project, folders inside it, the folder around it and the view itself all get
    // AnotherView. A folder outside the project gets None.
    for (const std::string& folder : {project, project + "/Sub", place.Path(), place / "vista", place / "vista/Sub"})
        EXPECT_EQ(platform::CleanupLimitOf(folder), FolderLimit::AnotherView) << folder;
    EXPECT_EQ(platform::CleanupLimitOf(elsewhere.Path()), FolderLimit::None);

    // Held through the view, the take may be held on the view's inode only.
    for (const FileHolder::Way way : kWays) {
        // The holder opens the take by its name inside the view, never by its real path. CleanUp
        // on the project must still see it as held, in every way the holder can hold it.
        FileHolder holder({place / "vista/Sub/take.wav"}, way);
        EXPECT_THAT(CleanUp(project, {take}), ElementsAre(take)) << int(way);
        EXPECT_TRUE(Exists(take)) << int(way);
    }
}

// fuse-overlayfs does not name its layers anywhere in the mount table: its open folders do.
TEST(FolderTrust, FuseOverlayfsLayersAreFoundByTheFoldersItsDaemonHolds) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder place, elsewhere;
    const std::string take = place.File("proyecto/Tomas/take.wav");
    place.Folder("arriba");
    place.Folder("trabajo");
    const std::string merged = place / "unido";
    std::string why;
    // The merged folder is made by Start before fuse-overlayfs runs. Upper and work folders are
    // empty folders beside the project.
    const auto overlay = FuseMount::Start(
        {"fuse-overlayfs", "-o",
         "lowerdir=" + place / "proyecto/Tomas" + ",upperdir=" + place / "arriba" + ",workdir=" + place / "trabajo",
         merged},
        merged, why);
    if (!overlay) GTEST_SKIP() << why;

    // The layer itself, a folder around it and one inside it; the merged view itself.
    for (const std::string& folder : {place / "proyecto/Tomas", place / "proyecto", merged})
        EXPECT_EQ(platform::CleanupLimitOf(folder), FolderLimit::AnotherView) << folder;
    // The daemon works in "/", which says nothing of the other folders of the machine.
    EXPECT_EQ(platform::CleanupLimitOf(elsewhere.Path()), FolderLimit::None);

    for (const FileHolder::Way way : kWays) {
        // The take is only reachable as merged/take.wav, because the lower layer is proyecto/Tomas
        // itself.
        FileHolder holder({merged + "/take.wav"}, way);
        EXPECT_THAT(CleanUp(place / "proyecto", {take}), ElementsAre(take)) << int(way);
        EXPECT_TRUE(Exists(take)) << int(way);
    }
}

TEST(FolderTrust, KernelOverlayLayersInsideAroundOrAtTheProject) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder place, elsewhere;
    // Names that the overlay's options must escape.
    const std::string lower = place.Folder("biblioteca, vol:1/Sub");
    const std::string project = place.Folder("proyecto/Sub");
    const std::string take = place.File("proyecto/take.wav");
    place.Folder("trabajo");
    const std::string free = place.File("libre/free.wav");
    // Overlay options use comma and colon as separators, so those characters and the backslash get
    // a backslash before them. "biblioteca, vol:1" becomes "biblioteca\, vol\:1". Only the lower
    // path contains such characters, so it alone is escaped.
    auto escaped = [](std::string path) {
        std::string out;
        for (const char c : path)
            out += (c == ',' || c == ':' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        return out;
    };
    std::string why;
    const auto overlay = ScopedMount::Make("overlay", "overlay", place / "unido",
                                           "lowerdir=" + escaped(place / "biblioteca, vol:1") +
                                               ",upperdir=" + place / "proyecto" + ",workdir=" + place / "trabajo",
                                           why);
    if (!overlay) GTEST_SKIP() << why;

    // A layer, a folder inside one, a folder around them.
    for (const std::string& folder : {place / "proyecto", project, place / "biblioteca, vol:1", lower, place.Path()})
        EXPECT_EQ(platform::CleanupLimitOf(folder), FolderLimit::AnotherView) << folder;
    // Unlike fuse-overlayfs, the kernel overlay's merged folder itself gets None. A folder near
    // the layers but not around them is also unaffected.
    for (const std::string& folder : {place / "libre", place / "unido", elsewhere.Path()})
        EXPECT_EQ(platform::CleanupLimitOf(folder), FolderLimit::None) << folder;

    // Held through the overlay for no access, or by name only: the upper file itself is not held.
    for (const FileHolder::Way way : kWays) {
        FileHolder holder({place / "unido/take.wav"}, way);
        EXPECT_THAT(CleanUp(place / "proyecto", {take}), ElementsAre(take)) << int(way);
        EXPECT_TRUE(Exists(take)) << int(way);
    }
    // The libre folder is no layer and none is inside it, so its file is deleted.
    EXPECT_TRUE(CleanUp(place / "libre", {free}).empty());
    EXPECT_FALSE(Exists(free));
}

// FUSE file systems of a disk or a disk image, and a RAM disk, are judged file by file.
TEST(FolderTrust, DiskBackedFuseAndTmpfsAreJudgedFileByFile) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder place;
    std::string why;
    {
        const auto ram = ScopedMount::Make("tmpfs", "tmpfs", place / "ram", "size=1m", why);
        // ASSERT rather than skip: once the namespace is private, a tmpfs mount is expected to
        // work. The block's end unmounts it before the NTFS part begins.
        ASSERT_TRUE(ram) << why;
        const std::string take = place.File("ram/take.wav");
        EXPECT_EQ(platform::CleanupLimitOf(place / "ram"), FolderLimit::None);
        EXPECT_TRUE(CleanUp(place / "ram", {take}).empty());
        EXPECT_FALSE(Exists(take));
    }
    const std::string image = place.SparseFile("disco.img", 16 * 1024 * 1024);
    // The shell sends mkntfs's error output to /dev/null, and the image path reaches it as $0.
    if (testing_support::RunProgram({"sh", "-c", "mkntfs -F -Q -q \"$0\" 2>/dev/null", image}) != 0)
        GTEST_SKIP() << "mkntfs (ntfs-3g) is missing";
    const auto ntfs = FuseMount::Start({"ntfs-3g", image, place / "ntfs"}, place / "ntfs", why);
    if (!ntfs) GTEST_SKIP() << why;
    // MountHolding yields the mount that holds the folder. Its source is the image file, which is
    // how a plain "fuse" mount is told to be a disk rather than another view.
    const auto mount = platform::MountHolding(place / "ntfs");
    ASSERT_TRUE(mount.has_value());
    EXPECT_EQ(mount->source, image); // a plain "fuse" mount that names its image
    const std::string take = place.File("ntfs/take.wav");
    const std::string held = place.File("ntfs/held.wav");
    EXPECT_EQ(platform::CleanupLimitOf(place / "ntfs"), FolderLimit::None);
    // Judged one by one. (ntfs-3g cannot rename without replacing, so its files are not deleted.)
    FileHolder holder({held}, FileHolder::Way::Reading);
    platform::CleanupFolder folder(place / "ntfs");
    // The limit is None here, so each file is judged by whether it is held: the unheld take is
    // free, while the one open for reading is in use.
    EXPECT_FALSE(folder.IsInUse(take));
    EXPECT_TRUE(folder.IsInUse(held));
}

} // namespace
