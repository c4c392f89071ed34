#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/MainWindow.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

struct StartupRun {
  std::vector<QString> messages;
  bool initialised = false;
  bool ended = false;
  int endedSignals = 0;
};

StartupRun RunStartup(const test::TempDir& folder) {
  StartupRun run;
  CZOL_ZUroroDlg window(
      Paths::For(folder.path(), folder.path() + "/skins", folder.path() + "/constMacro.dat"));
  window.SetMessagePresenter([&](QWidget*, const QString& text) { run.messages.push_back(text); });
  QObject::connect(&window, &CZOL_ZUroroDlg::Ended, [&] { ++run.endedSignals; });
  run.initialised = window.Initialise();
  run.ended = window.HasEnded();
  return run;
}

TEST(Startup, WithoutAMouseShowsOnePlugInMessageAndEnds) {
  const struct {
    const char* verSel;
    const char* message;
  } cases[] = {{"1", "Please plug-in【Tavrin K510】USB Mouse"},
               {"0", "请插入【Tavrin K510】USB鼠标"}};
  for (const auto& c : cases) {
    test::TempDir folder;
    folder.Write("config.ini", std::string("[Init]\nCurConfig=1\nVER_SEL=") + c.verSel + "\n");
    const StartupRun run = RunStartup(folder);
    EXPECT_FALSE(run.initialised);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.endedSignals, 1);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0], QString::fromUtf8(c.message));
  }
}

}  // namespace
}  // namespace kestran
