#include "app/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kestran {

namespace {
constexpr int kAnswerMs = 1000;
constexpr char kRestore[] = "restore\n";

// Abstract sockets have no file permissions: only the same user may ask for the window.
bool FromThisUser(QLocalSocket* socket) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                    &length) == 0 &&
         cred.uid == getuid();
}
}  // namespace

SingleInstance::SingleInstance(QString name, QString lockFolder)
    : name_(std::move(name) + "-" + QString::number(getuid())) {
  QString folder = lockFolder.isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                       : lockFolder;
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
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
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
      if (!FromThisUser(socket)) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      // The request may already be buffered, or arrive with the peer's disconnect.
      auto handle = [this, socket] {
        if (socket->bytesAvailable() == 0) return;
        if (socket->readAll().startsWith("restore") && restore_) restore_();
      };
      connect(socket, &QLocalSocket::readyRead, this, handle);
      connect(socket, &QLocalSocket::disconnected, this, handle);
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

}  // namespace kestran
