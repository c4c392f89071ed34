#include "focus/WindowIdentity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace kestran {
namespace {

using Names = std::vector<std::string>;

TEST(ProcessNames, ExecutableWineGameAndFlatpakId) {
  using namespace std::string_literals;
  struct Case {
    std::string exe, cmdline, flatpak;
    Names names;
  } cases[] = {
      {"/usr/lib/firefox-esr/firefox-esr",
       "/usr/lib/firefox-esr/firefox-esr\0-P\0"s,
       "",
       {"firefox-esr"}},
      // an updated executable: the kernel marks the link
      {"/usr/bin/gedit (deleted)", "gedit\0"s, "", {"gedit"}},
      // Proton: the loader, then the game's Windows path among the arguments
      {"/home/u/.steam/proton/files/bin/wine64-preloader",
       "/home/u/.steam/proton/files/bin/wine64\0C:\\Games\\Witcher\\bin\\witcher3.exe\0-dx12\0"s,
       "",
       {"wine64-preloader", "witcher3.exe"}},
      // Wine renamed the process to the game
      {"/usr/lib/wine/wine64-preloader", "Game.EXE\0"s, "", {"wine64-preloader", "Game.EXE"}},
      {"/app/lib/firefox/firefox",
       "firefox\0"s,
       "[Application]\nname=org.mozilla.firefox\nruntime=runtime/x\n\n[Instance]\nname=nope\n",
       {"firefox", "org.mozilla.firefox"}},
      {"", "", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessNames(c.exe, c.cmdline, c.flatpak), c.names);
}

TEST(ReadProcessNames, ReadsAProcTreeAndOurselves) {
  test::TempDir proc;
  proc.Write("42/cmdline", std::string("wine\0C:\\x\\Game.exe\0", 20));
  proc.Write("42/root/.flatpak-info", "[Application]\nname=com.valvesoftware.Steam\n");
  ASSERT_EQ(::symlink("/usr/bin/wine", (proc / "42/exe").c_str()), 0);
  EXPECT_EQ(ReadProcessNames(42, proc.path()),
            (Names{"wine", "Game.exe", "com.valvesoftware.Steam"}));
  // A FIFO where the Flatpak file would be must not block the read.
  proc.Write("43/cmdline", "x");
  ASSERT_EQ(::mkdir((proc / "43/root").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((proc / "43/root/.flatpak-info").c_str(), 0600), 0);
  EXPECT_EQ(ReadProcessNames(43, proc.path()), Names{});
  EXPECT_EQ(ReadProcessNames(0, proc.path()), Names{});
  EXPECT_EQ(ReadProcessNames(::getpid()).size(), 1u);  // the test's executable
}

TEST(AddNames, SkipsEmptyAndRepeatedNamesIgnoringCase) {
  Names names{"Firefox"};
  AddNames(names, {"", "firefox", "org.mozilla.firefox", "FIREFOX"});
  EXPECT_EQ(names, (Names{"Firefox", "org.mozilla.firefox"}));
}

}  // namespace
}  // namespace kestran
