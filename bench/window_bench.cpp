// The skinned main window at the shipped skin's size, each figure beside its goal:
// - window shape: scanline runs against one exclusive-or per light pixel;
// - paint per hover change: a real main window (offscreen) on the virtual mouse, the pointer
//   moved from region to region of the main page and the repaint that follows, against the
//   whole window repainted after each move;
// - start-up to the first paint of the main window on the virtual mouse;
// - private memory of the portable program started on the virtual mouse, shown and hidden (see
//   PrivateMemory).
// Usage: window_bench [--rounds=N] [--only=shape|hover|startup|memory]
// (N start-up, hover and memory runs, default 5; medians are printed)
#include <sys/types.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "device/SystemMouseSettings.h"
#include "device/VirtualK510.h"
#include "skin/WindowShape.h"

namespace {

using namespace kestran;
using Clock = std::chrono::steady_clock;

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

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const char* Verdict(bool met) {
  return met ? "met" : "MISSED";
}

// Counts the paints of a window.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A copy of the portable program in a temporary folder, with the virtual mouse's folder.
std::string CopyOfDist() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestran-bench-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  fs::copy(KESTRAN_DIST_DIR, dir, fs::copy_options::recursive);
  fs::create_directories(dir + "/vm");
  return dir;
}

struct StartedWindow {
  MainWindow* window = nullptr;
  double firstPaintMs = -1;
};

// Milliseconds from constructing the driver core to the end of the main window's first paint,
// on a copy of the portable program with a virtual mouse. The window and its core are never
// destroyed (their device threads live until the process ends).
StartedWindow StartWindow() {
  const std::string dir = CopyOfDist();
  const auto start = Clock::now();
  auto* core = new DriverCore(Paths::For(dir, dir + "/skins", dir + "/constMacro.dat"));
  auto* window = new MainWindow(*core);
  core->SetDeviceServices(std::make_unique<VirtualK510>(dir + "/vm"),
                          std::make_unique<NullMouseSettings>());
  PaintCounter probe;
  window->installEventFilter(&probe);
  if (!core->Start()) return {};
  window->show();
  while (probe.paints == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  window->removeEventFilter(&probe);
  QCoreApplication::processEvents();  // what the start-up left for after the first paint
  return {window, ms};
}

// Milliseconds per hover change on the main page: the pointer moves to the next of a row of
// regions (function slots, DPI cells and stage buttons, profile buttons, so each move changes
// the hover), and the event loop runs until the window has painted. With `wholeWindow`, the
// whole window is repainted after each move instead.
double HoverChangeMs(MainWindow& window, bool wholeWindow) {
  const SkinLayout& main = window.skin().layouts().MainLayout;
  std::vector<QPoint> points;
  for (int region : {19, 66, 20, 4, 21, 79, 22, 60, 23, 5, 24, 92, 6, 61, 105, 7})
    if (region < main.capacity()) {
      const SkinRegion& r = main.regions[size_t(region)];
      points.emplace_back(r.x + r.width / 2, r.y + r.height / 2);
    }
  PaintCounter counter;
  window.installEventFilter(&counter);
  size_t next = 0;
  int moves = 0;
  const double ms = TimeMs(
      [&] {
        const QPoint p = points[next++ % points.size()];
        QMouseEvent move(QEvent::MouseMove, p, window.mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        ++moves;
        if (wholeWindow)
          window.repaint();
        else
          QCoreApplication::processEvents();
      },
      200);
  window.removeEventFilter(&counter);
  if (counter.paints < moves)
    std::printf("  only %d paints for %d hover changes: the figure is wrong\n", counter.paints,
                moves);
  return ms;
}

// Private memory of a process from /proc/PID/smaps_rollup, in kB.
struct Memory {
  long anonymous = -1;     // Anonymous: what the program allocated itself (heap, images, stacks)
  long privatePages = -1;  // Private_Clean + Private_Dirty
  long resident = -1;      // Rss
};

Memory MemoryOf(qint64 pid) {
  Memory m;
  QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return m;
  long clean = 0, dirty = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 2) continue;
    const long kb = f[1].toLong();
    if (f[0] == "Anonymous:") m.anonymous = kb;
    if (f[0] == "Private_Clean:") clean = kb;
    if (f[0] == "Private_Dirty:") dirty = kb;
    if (f[0] == "Rss:") m.resident = kb;
  }
  m.privatePages = clean + dirty;
  return m;
}

// The portable program started on a virtual mouse (offscreen, so its backing store is private
// memory too), shown or with --hidden. Its memory is read once the start-up is over (the mouse
// has had the profile) and has not changed for a second.
//
// The goal is on Anonymous, not Private_Clean + Private_Dirty: the latter also counts the
// pages of Qt's and the other libraries' code that no other process happens to map at the
// moment, which depends on what else runs on the machine, not on the program.
Memory PrivateMemory(bool hidden) {
  const std::string dir = CopyOfDist();
  QTemporaryDir runtime;  // its own single-instance lock: a running copy elsewhere does not count
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("KESTRAN_VIRTUAL_MOUSE"), QString::fromStdString(dir + "/vm"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  program.setProcessEnvironment(env);
  program.setStandardOutputFile(QProcess::nullDevice());
  program.setStandardErrorFile(QProcess::nullDevice());
  program.start(QString::fromStdString(dir + "/kestran-k510"),
                hidden ? QStringList{QStringLiteral("--hidden")} : QStringList{});
  const QString reports = QString::fromStdString(dir + "/vm/reports.log");
  Memory result;
  QElapsedTimer timer;
  timer.start();
  while (program.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
    if (program.waitForFinished(20) || QFileInfo(reports).size() == 0) continue;
    Memory last = MemoryOf(program.processId());
    QElapsedTimer steady;
    steady.start();
    while (steady.elapsed() < 1000 && timer.elapsed() < 20000) {
      program.waitForFinished(50);
      const Memory now = MemoryOf(program.processId());
      if (now.anonymous != last.anonymous) steady.restart();
      last = now;
    }
    result = last;
    break;
  }
  if (result.anonymous < 0) std::printf("  the program did not start\n");
  program.terminate();
  if (!program.waitForFinished(5000)) program.kill();
  program.waitForFinished();
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 5;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    if (arg.rfind("--only=", 0) == 0) only = arg.substr(7);
  }
  const auto wanted = [&only](const char* figure) { return only.empty() || only == figure; };
  QApplication app(argc, argv);
  const QString skins = QStringLiteral(KESTRAN_DIST_DIR "/skins");
  const QImage mask(skins + "/main_mask.jpg");
  if (mask.isNull()) {
    std::fprintf(stderr, "no shipped skin in %s\n", qPrintable(skins));
    return 1;
  }
  double load[3] = {};
  if (getloadavg(load, 3) == 3)
    std::printf("skin %dx%d; load average %.2f %.2f %.2f\n", mask.width(), mask.height(), load[0],
                load[1], load[2]);

  if (wanted("shape")) {
    QRegion runs, perPixel;
    const double runsMs = TimeMs([&] { runs = ShapeFromMask(mask); }, 5);
    const double perPixelMs = TimeMs([&] { perPixel = ShapeFromMaskPerPixel(mask); }, 1);
    std::printf("%-36s %8.3f ms   (per pixel %.3f ms, ratio %.1fx)\n", "window shape from the mask",
                runsMs, perPixelMs, perPixelMs / runsMs);
    if (!(runs ^ perPixel).isEmpty()) std::printf("  REGIONS DIFFER\n");
  }

  std::vector<double> startups;
  MainWindow* window = nullptr;
  const int windows = wanted("startup") ? rounds : wanted("hover") ? 1 : 0;
  for (int i = 0; i < windows; ++i) {
    const StartedWindow started = StartWindow();
    if (!started.window) {
      std::printf("the program did not start\n");
      return 1;
    }
    startups.push_back(started.firstPaintMs);
    if (window) window->hide();
    window = started.window;
  }

  std::vector<double> changed, whole;
  for (int i = 0; i < rounds && wanted("hover");
       ++i) {  // alternating, so that the load falls on both
    changed.push_back(HoverChangeMs(*window, false));
    whole.push_back(HoverChangeMs(*window, true));
  }
  const double hover = Median(changed);
  if (wanted("hover"))
    std::printf("%-36s %8.3f ms   (goal <= 0.25: %s; whole window %.3f ms, ratio %.1fx)\n",
                "paint per hover change", hover, Verdict(hover <= 0.25), Median(whole),
                Median(whole) / hover);
  const double startup = Median(startups);
  if (wanted("startup"))
    std::printf("%-36s %8.1f ms   (goal <= 50: %s; min %.1f, max %.1f, %d runs)\n",
                "start-up to first paint", startup, Verdict(startup <= 50),
                *std::min_element(startups.begin(), startups.end()),
                *std::max_element(startups.begin(), startups.end()), rounds);

  for (const bool hidden : {false, true}) {
    if (!wanted("memory")) break;
    std::vector<double> anon, priv, rss;
    for (int i = 0; i < rounds; ++i) {
      const Memory m = PrivateMemory(hidden);
      if (m.anonymous < 0) return 1;
      anon.push_back(m.anonymous / 1024.0);
      priv.push_back(m.privatePages / 1024.0);
      rss.push_back(m.resident / 1024.0);
    }
    const double goal = hidden ? 6 : 12;
    std::printf(
        "%-36s %8.1f MB   (goal <= %.0f: %s; Private_Clean+Private_Dirty %.1f MB, Rss %.1f MB)\n",
        hidden ? "private memory, started hidden" : "private memory, window shown", Median(anon),
        goal, Verdict(Median(anon) <= goal), Median(priv), Median(rss));
  }
  return 0;
}
