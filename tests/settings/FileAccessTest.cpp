#include "settings/FileAccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "settings/Diagnostics.h"
#include "settings/IniFile.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Counts the kestran.files warnings while alive.
class WarningCounter {
 public:
  WarningCounter() {
    count() = 0;
    previous_ = SetDiagSink([](DiagArea area, DiagLevel level, std::string_view) {
      if (area == DiagArea::Files && level == DiagLevel::Warning) ++count();
    });
  }
  ~WarningCounter() { SetDiagSink(previous_); }
  static int& count() {
    static int n = 0;
    return n;
  }

 private:
  DiagSink previous_;
};

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadRegularFile, TellsEveryKindOfFileApartWithoutBlocking) {
  TempDir dir;
  test::MakeHostileFiles(dir, "[A]\nk=v\n");
  dir.Write("big", std::string(100, 'x'));
  const struct {
    std::string path;
    FileReadStatus status;
  } cases[] = {
      {dir / "text", FileReadStatus::Ok},
      {dir / "empty", FileReadStatus::Ok},
      {dir / "symlink", FileReadStatus::Ok},
      {dir / "readonly", FileReadStatus::Ok},
      {dir / "absent", FileReadStatus::Missing},
      {dir / "text/below-a-file", FileReadStatus::Missing},
      {dir / "fifo", FileReadStatus::NotRegular},
      {dir / "devzero", FileReadStatus::NotRegular},
      {dir / "directory", FileReadStatus::NotRegular},
      {dir / "loop", FileReadStatus::Unreadable},
      {dir / "mode0000", ::geteuid() == 0 ? FileReadStatus::Missing : FileReadStatus::Unreadable},
  };
  for (const auto& c : cases) {
    WarningCounter warnings;
    const FileRead r = ReadRegularFile(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (!r.ok()) {
      EXPECT_TRUE(r.bytes.empty()) << c.path;
    }
    // Every failure but a missing file leaves a warning line.
    EXPECT_EQ(WarningCounter::count(), r.ok() || c.status == FileReadStatus::Missing ? 0 : 1)
        << c.path;
  }
  EXPECT_EQ(ReadRegularFile(dir / "text").bytes, "[A]\nk=v\n");
  EXPECT_EQ(ReadRegularFile(dir / "big", 100).bytes.size(), 100u);
  EXPECT_EQ(ReadRegularFile(dir / "big", 99).status, FileReadStatus::TooLarge);
}

// The writers of every file (settings, macros, exports) share this; a failure must leave the
// file exactly as it was and say so on stderr.
TEST(IniEditor, NeverReplacesWhatItCouldNotReadOrMayNotWrite) {
  TempDir dir;
  const std::string text = "[Config1]\nK0=1\n[Init]\nCurConfig=1\n";
  for (const auto& f : test::MakeHostileFiles(dir, text)) {
    const bool expectWrite = f.readable && f.name != "readonly";
    struct stat before {};
    ::lstat(f.path.c_str(), &before);
    WarningCounter warnings;
    EXPECT_EQ(WriteProfileString(f.path, "Init", "CurConfig", "3"), expectWrite) << f.name;
    struct stat after {};
    ::lstat(f.path.c_str(), &after);
    EXPECT_EQ(before.st_mode, after.st_mode) << f.name << ": kind and mode stay";
    if (!expectWrite) {
      EXPECT_GE(WarningCounter::count(), 1) << f.name;
      // The very same file, untouched (it may be unreadable for the test too).
      EXPECT_EQ(before.st_ino, after.st_ino) << f.name;
      EXPECT_EQ(before.st_size, after.st_size) << f.name;
      EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec) << f.name;
    }
  }
  // Through the link: the target changed, the link is still a link to it.
  EXPECT_TRUE(fs::is_symlink(dir / "symlink"));
  EXPECT_EQ(ReadProfileInt(dir / "target", "Init", "CurConfig", 5), 3);
  EXPECT_EQ(ReadProfileInt(dir / "target", "Config1", "K0", 5), 1);
  // A file above the size cap exists but was not read: it is not written over either.
  const std::string huge = dir.Write("huge", "[Init]\n" + std::string(kMaxTextFileBytes, ';'));
  EXPECT_FALSE(WriteProfileString(huge, "Init", "CurConfig", "3"));
  EXPECT_EQ(fs::file_size(huge), kMaxTextFileBytes + 7);
  for (const auto& name : FolderEntries(dir.path()))
    EXPECT_NE(name.rfind(".kestran-", 0), 0u) << "temporary file left: " << name;
}

TEST(ReplaceFileAtomically, FollowsLinksAndKeepsPermissions) {
  TempDir dir;
  fs::create_directory(dir / "dotfiles");
  fs::create_symlink("dotfiles/missing.ini", dir / "dangling");
  fs::create_symlink(dir / "dangling", dir / "chain");
  EXPECT_TRUE(ReplaceFileAtomically(dir / "chain", "x"));
  EXPECT_EQ(dir.Read("dotfiles/missing.ini"), "x");
  EXPECT_TRUE(fs::is_symlink(dir / "chain") && fs::is_symlink(dir / "dangling"));

  const std::string priv = dir.Write("private.ini", "a");
  fs::permissions(priv, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(ReplaceFileAtomically(priv, "b"));
  EXPECT_EQ(fs::status(priv).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_TRUE(ReplaceFileAtomically(dir / "new.ini", "c"));
  EXPECT_EQ(fs::status(dir / "new.ini").permissions() & fs::perms::all,
            static_cast<fs::perms>(0666 & ~mask));
  WarningCounter warnings;
  EXPECT_FALSE(ReplaceFileAtomically(dir / "no-folder/x.ini", "d"));
  EXPECT_EQ(WarningCounter::count(), 1);
}

// Runs `body` with the process umask set to `mask`.
void WithUmask(mode_t mask, const std::function<void()>& body) {
  const mode_t previous = ::umask(mask);
  body();
  ::umask(previous);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ReplaceFileAtomically, NewFilesFollowTheUmaskReplacedOnesKeepModeAndOwner) {
  TempDir dir;
  WithUmask(077, [&] { EXPECT_TRUE(ReplaceFileAtomically(dir / "private.ini", "a")); });
  EXPECT_EQ(ModeOf(dir / "private.ini"), 0600u);
  WithUmask(002, [&] { EXPECT_TRUE(ReplaceFileAtomically(dir / "shared.ini", "a")); });
  EXPECT_EQ(ModeOf(dir / "shared.ini"), 0664u);
  // An existing file keeps its mode whatever the umask.
  const std::string kept = dir.Write("kept.ini", "a");
  ::chmod(kept.c_str(), 0640);
  WithUmask(077, [&] { EXPECT_TRUE(ReplaceFileAtomically(kept, "b")); });
  EXPECT_EQ(ModeOf(kept), 0640u);

  if (::geteuid() != 0) GTEST_SKIP() << "keeping another user's ownership needs root";
  // sudo on a user's portable copy: the user's file stays the user's.
  const std::string users = dir.Write("config.ini", "a");
  ASSERT_EQ(::chown(users.c_str(), 65534, 65533), 0);
  ::chmod(users.c_str(), 0664);
  EXPECT_TRUE(ReplaceFileAtomically(users, "b"));
  struct stat st {};
  ::stat(users.c_str(), &st);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65533u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(dir.Read("config.ini"), "b");
}

// Another user's link in /tmp must not choose which of our files an export writes, whatever
// the kernel's protected_symlinks says. Root stands in for the victim; the folder and the links
// are given to other uids.
TEST(ReplaceFileAtomically, FollowsLinksInSharedFoldersOnlyFromTheCallerOrTheFolderOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting other users' links needs root";
  constexpr uid_t kFolderOwner = 65533, kStranger = 65534;
  const uid_t kMe = ::geteuid();
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t linkOwner;
    bool dangling;  // the link leads to a file that does not exist yet
    bool followed;
  };
  const Case cases[] = {
      {"stranger's link to an existing file in /tmp", 01777, kStranger, false, false},
      {"stranger's dangling link in /tmp", 01777, kStranger, true, false},
      {"folder owner's link in /tmp", 01777, kFolderOwner, false, true},
      {"own dangling link in /tmp", 01777, kMe, true, true},
      {"stranger's link in a folder that is not sticky", 0777, kStranger, false, true},
      {"stranger's link in a sticky folder only its owner writes", 01755, kStranger, true, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string home = dir / "home";
    fs::create_directory(home);
    const std::string victim = dir.Write("home/.bashrc", "safe");
    const std::string shared = dir / "tmp";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), kFolderOwner, kFolderOwner), 0);
    ::chmod(shared.c_str(), c.folderMode);
    const std::string aim = c.dangling ? home + "/chosen" : victim;
    const std::string link = shared + "/export.ini";
    fs::create_symlink(aim, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

    // As an export does: read what is there, then replace it.
    const FileRead read = ReadRegularFile(link);
    WarningCounter warnings;
    EXPECT_EQ(ReplaceFileAtomically(link, "exported", read.identity), c.followed) << c.name;
    EXPECT_EQ(WarningCounter::count(), c.followed ? 0 : 1) << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name << ": the link itself is never replaced";
    if (c.followed) {
      EXPECT_EQ(dir.Read(aim.substr(dir.path().size() + 1)), "exported") << c.name;
    } else {
      EXPECT_EQ(dir.Read("home/.bashrc"), "safe") << c.name;
      EXPECT_FALSE(fs::exists(home + "/chosen")) << c.name;
    }
    for (const std::string& folder : {home, shared})
      for (const auto& name : FolderEntries(folder))
        EXPECT_NE(name.rfind(".kestran-", 0), 0u) << c.name << ": temporary file left: " << name;
  }
}

// What someone else does between our check and our rename, played through the write seam at
// the moment of the rename.
TEST(ReplaceFileAtomically, LeavesWhatOthersPutThereDuringTheCommit) {
  struct Race {
    const char* name;
    bool existed;              // export.ini is there at the read
    bool failWrite;            // the write itself fails (EIO)
    bool throughDanglingLink;  // export.ini is a link to the not yet existing real.ini
    std::function<void(const TempDir&)> atRename;  // what happens just before the rename
    std::string left;  // what real.ini holds afterwards ("" = it does not exist)
  };
  auto plantFile = [](const TempDir& d) {
    d.Write("planted", "theirs");
    fs::rename(d / "planted", d / "real.ini");  // same device, another inode
  };
  const std::vector<Race> races = {
      {"file created where nothing was", false, false, false, plantFile, "theirs"},
      {"file swapped for another", true, false, false, plantFile, "theirs"},
      {"file created behind a dangling link", false, false, true, plantFile, "theirs"},
      {"write through a dangling link fails", false, true, true, nullptr, ""},
      {"nobody interferes", true, false, false, nullptr, "ours"},
      {"nobody interferes with a dangling link", false, false, true, nullptr, "ours"},
  };
  for (const Race& r : races) {
    TempDir dir;
    if (r.existed) dir.Write("real.ini", "old");
    if (r.throughDanglingLink) fs::create_symlink("real.ini", dir / "export.ini");
    const std::string path = r.throughDanglingLink ? dir / "export.ini" : dir / "real.ini";
    const FileRead read = ReadRegularFile(path);
    const FileWriteCalls& real = FileWriteCalls::Real();
    bool raced = false;
    FileWriteCalls calls{
        [&](int fd, const void* data, size_t n) -> ssize_t {
          if (!r.failWrite) return real.write(fd, data, n);
          errno = EIO;
          return -1;
        },
        real.fsync,
        [&](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
          if (r.atRename && !std::exchange(raced, true)) r.atRename(dir);
          return real.renameat2(fromDir, from, toDir, to, flags);
        }};
    WarningCounter warnings;
    EXPECT_EQ(ReplaceFileAtomically(path, "ours", read.identity, calls), r.left == "ours")
        << r.name;
    if (r.left.empty()) {
      EXPECT_FALSE(fs::exists(dir / "real.ini")) << r.name;
    } else {
      EXPECT_EQ(dir.Read("real.ini"), r.left) << r.name;
    }
    for (const auto& name : FolderEntries(dir.path()))
      EXPECT_NE(name.rfind(".kestran-", 0), 0u) << r.name << ": temporary file left: " << name;
  }
}

TEST(RemoveStaleTemporaryFiles, RemovesOnlyOurPatternAlsoBesideLinkTargets) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  for (const char* name : {".kestran-a1B2c3", ".kestran-zzzzzz", "elsewhere/.kestran-Q9q9Q9",
                           ".kestran-toolong1", ".kestran-short", "config.ini", "kestran-abcdef"})
    dir.Write(name, "x");
  fs::create_directory(dir / ".kestran-dir123");  // not a regular file: not ours
  fs::create_symlink("elsewhere/real.ini", dir / "linked.ini");
  EXPECT_EQ(RemoveStaleTemporaryFilesFor({dir / "config.ini", dir / "linked.ini"}), 3);
  EXPECT_EQ(FolderEntries(dir.path()),
            (std::vector<std::string>{".kestran-dir123", ".kestran-short", ".kestran-toolong1",
                                      "config.ini", "elsewhere", "kestran-abcdef", "linked.ini"}));
  EXPECT_TRUE(FolderEntries(dir / "elsewhere").empty());
}

// Another user swaps the exported file between the read and the commit: the write lands
// nowhere but in the file that was read.
TEST(IniEditor, CommitsOnlyToTheFileItRead) {
  struct Swap {
    const char* name;
    bool existed;  // export.ini is there at the read
    std::function<void(const TempDir&)> swap;
    bool written;
  };
  auto linkOver = [](const TempDir& d) {
    fs::create_symlink(d / "victim", d / "planted");
    fs::rename(d / "planted", d / "export.ini");
  };
  auto fileOver = [](const TempDir& d) {
    d.Write("planted", "[Theirs]\n");
    fs::rename(d / "planted", d / "export.ini");
  };
  const std::vector<Swap> swaps = {
      {"nothing changes", true, [](const TempDir&) {}, true},
      {"nothing there, nothing changes", false, [](const TempDir&) {}, true},
      {"link to another file renamed over it", true, linkOver, false},
      {"another file renamed over it", true, fileOver, false},
      {"link appears where nothing was", false, linkOver, false},
      {"file appears where nothing was", false, fileOver, false},
      {"file removed", true, [](const TempDir& d) { fs::remove(d / "export.ini"); }, false},
  };
  for (const Swap& s : swaps) {
    TempDir dir;
    const std::string victim = dir.Write("victim", "export PATH=/usr/bin\n");
    if (s.existed) dir.Write("export.ini", "[Config1]\n");
    WarningCounter warnings;
    IniEditor editor(dir / "export.ini");
    editor.Write("Config1", "K0", "7");
    s.swap(dir);
    EXPECT_EQ(editor.Commit(), s.written) << s.name;
    EXPECT_EQ(dir.Read("victim"), "export PATH=/usr/bin\n") << s.name;
    EXPECT_EQ(WarningCounter::count(), s.written ? 0 : 1) << s.name;
    if (s.written) {
      EXPECT_EQ(ReadProfileInt(dir / "export.ini", "Config1", "K0", 5), 7) << s.name;
    }
    for (const auto& name : FolderEntries(dir.path()))
      EXPECT_NE(name.rfind(".kestran-", 0), 0u) << s.name << ": temporary file left: " << name;
  }
}

// write -> fsync -> rename -> fsync of the folder: a crash at any point leaves either the old
// file or the whole new one. A failing step stops the rest and leaves the old file.
TEST(ReplaceFileAtomically, WritesSyncsRenamesThenSyncsTheFolder) {
  struct Run {
    const char* failing;  // the step that fails, or ""
    std::vector<std::string> expected;
  };
  const std::vector<Run> runs = {
      {"", {"write", "fsync file", "rename", "fsync folder"}},
      {"write", {"write"}},
      {"fsync file", {"write", "fsync file"}},
      {"rename", {"write", "fsync file", "rename"}},
  };
  for (const Run& run : runs) {
    TempDir dir;
    const std::string path = dir.Write("config.ini", "old");
    std::vector<std::string> steps;
    auto step = [&](const std::string& name) {
      steps.push_back(name);
      if (name != run.failing) return true;
      errno = EIO;
      return false;
    };
    const FileWriteCalls& real = FileWriteCalls::Real();
    FileWriteCalls calls{
        [&](int fd, const void* data, size_t n) -> ssize_t {
          return step("write") ? real.write(fd, data, n) : -1;
        },
        [&](int fd) {
          struct stat st {};
          ::fstat(fd, &st);
          return step(S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file") ? real.fsync(fd) : -1;
        },
        [&](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
          return step("rename") ? real.renameat2(fromDir, from, toDir, to, flags) : -1;
        }};
    WarningCounter warnings;
    EXPECT_EQ(ReplaceFileAtomically(path, "new", std::nullopt, calls), !*run.failing)
        << run.failing;
    EXPECT_EQ(steps, run.expected) << run.failing;
    EXPECT_EQ(dir.Read("config.ini"), *run.failing ? "old" : "new") << run.failing;
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"config.ini"}) << run.failing;
  }
}

// Two threads writing different keys of one file never lose each other's writes.
TEST(IniEditor, WritersOnTwoThreadsKeepEachOthersKeys) {
  TempDir dir;
  const std::string path = dir / "config.ini";
  auto writer = [&](const char* key) {
    for (int i = 0; i < 50; ++i) WriteProfileString(path, "S", key + std::to_string(i), "1");
  };
  std::thread a(writer, "a"), b(writer, "b");
  a.join();
  b.join();
  const IniSnapshot ini = IniSnapshot::Load(path);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(ini.ReadInt("S", "a" + std::to_string(i), 5), 1);
    EXPECT_EQ(ini.ReadInt("S", "b" + std::to_string(i), 5), 1);
  }
}

}  // namespace
}  // namespace kestran
