#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kestran {

namespace {
constexpr int kAnswerMs = 1000;
constexpr char kRestore[] = "restore\n";
}  // namespace

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  lock_ = std::make_unique<QLockFile>(folder + "/" + name_ + ".lock");
  lock_->setStaleLockTime(0);  // only a dead owner makes the lock stale, never its age
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
  if (lock_->tryLock(0)) {
    Listen();
    return true;
  }
  if (lock_->error() == QLockFile::LockFailedError) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (socket.waitForConnected(kAnswerMs)) {
      socket.write(kRestore);
      socket.waitForBytesWritten(kAnswerMs);
      socket.disconnectFromServer();
    }
    return false;
  }
  // The lock folder is unusable (permissions): run rather than refuse to start.
  Listen();
  return true;
}

void SingleInstance::Listen() {
  server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
  server_.listen(name_);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->readAll().startsWith("restore") && restore_) restore_();
        socket->disconnectFromServer();
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

}  // namespace kestran
