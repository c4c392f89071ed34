#pragma once

#include <QObject>
#include <memory>

namespace kestran {

// Whether a notification area is there to show our icon, followed while the program runs: a
// StatusNotifierItem host (Plasma, GNOME's AppIndicator extension) announced by the
// org.kde.StatusNotifierWatcher service on the session bus, or an XEmbed tray owning the
// _NET_SYSTEM_TRAY_S<screen> selection on X11. A desktop that starts its tray after the
// program (autostart racing the shell) is noticed when it arrives; nothing polls.
class TrayHostWatcher : public QObject {
  Q_OBJECT
 public:
  explicit TrayHostWatcher(QObject* parent = nullptr);
  ~TrayHostWatcher() override;

  bool Present() const { return statusNotifierHost_ || xembedOwner_; }
  bool StatusNotifierHostPresent() const { return statusNotifierHost_; }
  bool XEmbedTrayPresent() const { return xembedOwner_; }

 signals:
  // Present() changed.
  void Changed(bool present);

 private slots:
  void OnStatusNotifierHostRegistered();

 private:
  void WatchStatusNotifier();
  void QueryStatusNotifierHost();
  void SetStatusNotifierHost(bool present);
  void SetXEmbedOwner(bool present);

  struct XEmbedTrack;
  std::unique_ptr<XEmbedTrack> xembed_;
  bool statusNotifierHost_ = false;
  bool xembedOwner_ = false;
};

}  // namespace kestran
