#include "settings/FileAccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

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
  EXPECT_TRUE(ReplaceFileAtomically(dir / "new.ini", "c"));
  EXPECT_EQ(fs::status(dir / "new.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  WarningCounter warnings;
  EXPECT_FALSE(ReplaceFileAtomically(dir / "no-folder/x.ini", "d"));
  EXPECT_EQ(WarningCounter::count(), 1);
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
