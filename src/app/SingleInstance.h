#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

namespace kestran {

// One running copy per user. The first instance holds a lock file in the runtime folder and
// listens on the local socket "CZOL_ZUroroApp-<uid>" (abstract namespace, so nothing goes
// stale on disk; requests from other users are refused); a later instance asks it to restore
// its window and ends. A lock left by a crashed instance is stale (its process is gone) and is
// taken over.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // lockFolder: where the lock file lives; empty for the user's runtime folder.
  explicit SingleInstance(QString name = QStringLiteral("CZOL_ZUroroApp"), QString lockFolder = {});
  ~SingleInstance() override;

  // True when this process is the first instance. Otherwise the first one has been asked to
  // restore its window (waiting about one second for it to answer).
  bool Acquire();
  // Called in the first instance when a later one asks for the window.
  void OnRestoreRequested(std::function<void()> callback) { restore_ = std::move(callback); }

 private:
  void Listen();

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  std::function<void()> restore_;
};

}  // namespace kestran
