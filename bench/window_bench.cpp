// The skinned main window at the shipped skin's size:
// - window shape: scanline runs against one exclusive-or per light pixel;
// - paint per hover change: cached images against decoding the page's three images each paint.
// - start-up to the first paint of the main window on the virtual mouse.
// Prints each pair and its ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/MainWindow.h"
#include "device/SystemMouseSettings.h"
#include "device/VirtualK510.h"

#include "settings/InputDispatch.h"
#include "settings/ProfileSettings.h"
#include "skin/MainPainter.h"
#include "skin/SkinLayout.h"
#include "skin/WindowShape.h"

namespace {

using namespace kestran;
using Clock = std::chrono::steady_clock;

struct QuietShell : ShellServices {
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void ExitDriver() override {}
};

// Mean milliseconds per call over at least `minRuns` calls and 0.3 s.
double TimeMs(const std::function<void()>& f, int minRuns) {
  int runs = 0;
  const auto start = Clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  while (runs < minRuns || elapsed() < 300) {
    f();
    ++runs;
  }
  return elapsed() / runs;
}

void Report(const char* what, const char* fastName, double fast, const char* slowName,
            double slow) {
  std::printf("%-34s %-10s %10.3f ms   %-12s %10.3f ms   ratio %8.1fx\n", what, fastName, fast,
              slowName, slow, slow / fast);
}

// Marks the first paint of a window.
class FirstPaint : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// Milliseconds from constructing the main window to the end of its first paint, on a copy of
// the portable program with a virtual mouse. The window is never destroyed (its device threads
// live until the process ends).
double StartupToFirstPaintMs(const std::string& dist) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestran-bench-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  fs::copy(dist, dir, fs::copy_options::recursive);
  fs::create_directories(dir + "/vm");
  const auto start = Clock::now();
  auto* core = new DriverCore(Paths::For(dir, dir + "/skins", dir + "/constMacro.dat"));
  auto* window = new MainWindow(*core);
  core->SetDeviceServices(std::make_unique<VirtualK510>(dir + "/vm"),
                          std::make_unique<NullMouseSettings>());
  FirstPaint probe;
  window->installEventFilter(&probe);
  if (!core->Start()) return -1;
  window->show();
  while (!probe.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  window->hide();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const QString skins = QStringLiteral(KESTRAN_DIST_DIR "/skins");
  const QImage mask(skins + "/main_mask.jpg");
  if (mask.isNull()) {
    std::fprintf(stderr, "no shipped skin in %s\n", qPrintable(skins));
    return 1;
  }
  std::printf("skin %dx%d\n", mask.width(), mask.height());

  QRegion runs, perPixel;
  const double runsMs = TimeMs([&] { runs = ShapeFromMask(mask); }, 5);
  const double perPixelMs = TimeMs([&] { perPixel = ShapeFromMaskPerPixel(mask); }, 1);
  Report("window shape", "runs", runsMs, "per pixel", perPixelMs);
  if (!(runs ^ perPixel).isEmpty()) std::printf("  REGIONS DIFFER\n");

  QuietShell shell;
  SkinLayouts layouts;
  LoadSkinLayouts(skins.toStdString(), LanguageMode::English, shell, layouts);
  ProfileSettings settings;
  ApplyFactoryDefaults(settings);
  UiState ui;
  MacroDisplay macros;
  MainPainter cached(skins);
  cached.BuildWindowShape(layouts.Boxes);
  int hover = 0;
  auto paint = [&](MainPainter& painter) {
    ui.MainHover = 60 + (hover++ % 78);  // a different region each paint
    PaintInputs in{ui, settings, 1, LanguageMode::English, macros, {}};
    benchmark::DoNotOptimize(painter.Compose(in, layouts).constBits());
  };
  const double cachedMs = TimeMs([&] { paint(cached); }, 50);
  const double decodedMs = TimeMs(
      [&] {
        MainPainter fresh(skins);  // nothing survives from one paint to the next
        paint(fresh);
      },
      10);
  Report("paint per hover change (main)", "cached", cachedMs, "decode each", decodedMs);

  std::vector<double> startups;
  for (int i = 0; i < 3; ++i) startups.push_back(StartupToFirstPaintMs(KESTRAN_DIST_DIR));
  std::sort(startups.begin(), startups.end());
  std::printf("%-34s median %8.1f ms   (min %.1f, max %.1f, 3 runs, virtual mouse)\n",
              "start-up to first paint", startups[1], startups[0], startups[2]);
  return 0;
}
