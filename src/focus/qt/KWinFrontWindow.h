#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QString>
#include <QTimer>
#include <memory>

#include "focus/qt/FrontWindowWatcher.h"

namespace kestran {

// The active window of KDE Plasma (KWin, on Wayland and X11; Plasma 5.27 and 6). KWin offers no
// interface for it, but it runs scripts: a small one, loaded over D-Bus, calls this object back
// on every activation and once at load. Calls from anyone but KWin are refused.
class KWinFrontWindow : public FrontWindowWatcher, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.example.kestran_k510.FrontWindow")
 public:
  static constexpr char kObjectPath[] = "/org/example/kestran_k510/FrontWindow";
  static constexpr char kPluginName[] = "kestran-k510-front-window";
  // A script that has not called back by then counts as not running.
  static constexpr int kFirstReportMs = 5000;

  // Nullptr when KWin is not on the bus or the object cannot be registered. `scriptFolder`
  // must be a folder only this user can write (the script is written there for KWin to read).
  static std::unique_ptr<KWinFrontWindow> Open(const QString& scriptFolder,
                                               QDBusConnection bus = QDBusConnection::sessionBus(),
                                               QObject* parent = nullptr);
  ~KWinFrontWindow() override;

  void Start() override;
  // Whether the script has reported since Start.
  bool reporting() const { return reporting_; }

  // Called by the script: the window's fields as KWin names them; `passing` is "1" for
  // notifications, panels, the desktop and an empty focus.
 public slots:
  Q_SCRIPTABLE void Activated(const QString& resourceClass, const QString& resourceName,
                              const QString& desktopFileName, const QString& pid,
                              const QString& passing);

 private:
  KWinFrontWindow(QDBusConnection bus, QString scriptFolder, QObject* parent);
  bool LoadScript();

  QDBusConnection bus_;
  QString scriptFolder_;
  QTimer firstReport_;
  bool reporting_ = false;
};

}  // namespace kestran
