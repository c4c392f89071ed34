#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "settings/ConfigFile.h"
#include "settings/qt/LogCategories.h"

namespace kestran {

namespace {
constexpr int kConnectMs = 1000;
// "app-profiles TOKEN\n" with the longest token, "apply N\n"
constexpr qint64 kMaxRequest = 512;
constexpr qsizetype kMaxToken = 400;

// Activation tokens (xdg-activation, startup notification ids) are short printable strings.
bool IsActivationToken(const QByteArray& token) {
  if (token.isEmpty() || token.size() > kMaxToken) return false;
  return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The socket's folder is private to the user; the peer check still refuses anyone else.
bool FromThisUser(QLocalSocket* socket) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                    &length) == 0 &&
         cred.uid == getuid();
}

// Why `path` cannot be this user's private folder, creating it (mode 0700) when it is missing;
// empty when it can. A folder someone else made first, or a link in its place, is refused: its
// owner could read the lock and take the socket's name.
QString WhyNotPrivate(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
    return QStringLiteral("cannot be created (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return QStringLiteral("is not a folder (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
  struct stat st {};
  QString why;
  if (::fstat(fd, &st) != 0)
    why = QString::fromLocal8Bit(strerror(errno));
  else if (st.st_uid != ::geteuid())
    why = QStringLiteral("belongs to user %1").arg(st.st_uid);
  else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0)
    why = QStringLiteral("is open to other users (mode %1)")
              .arg(st.st_mode & 07777, 4, 8, QChar('0'));
  ::close(fd);
  return why;
}

// The runtime folder when the session has one (its manager made it ours); else a folder of our
// own in /tmp, else one under the user's cache folder, which no other user can take first.
QStringList RuntimeFolderCandidates() {
  QStringList candidates;
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    candidates << QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  candidates << QDir::tempPath() + "/kestran-k510-" + QString::number(::geteuid());
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty() && QDir().mkpath(cache)) candidates << cache + "/kestran-k510-runtime";
  candidates.removeAll(QString());
  return candidates;
}
}  // namespace

QString FirstPrivateFolder(const QStringList& candidates) {
  for (const QString& folder : candidates) {
    const QString why = WhyNotPrivate(folder);
    if (why.isEmpty()) return folder;
    qCWarning(LogCategory(DiagArea::App)).noquote()
        << "not using" << folder << "for the single-instance lock: it" << why;
  }
  qCWarning(LogCategory(DiagArea::App))
      << "no private folder for the single-instance lock (set XDG_RUNTIME_DIR); single instance "
         "is off";
  return {};
}

SingleInstance::SingleInstance(QString name, QString folder) {
  if (folder.isEmpty()) folder = FirstPrivateFolder(RuntimeFolderCandidates());
  if (folder.isEmpty()) return;
  socketPath_ = folder + "/" + name + ".socket";
  lock_ = std::make_unique<QLockFile>(folder + "/" + name + ".lock");
  lock_->setStaleLockTime(0);  // only a dead owner makes the lock stale, never its age
}

SingleInstance::~SingleInstance() {
  if (server_.isListening()) server_.close();  // removes the socket file while we own it
}

bool SingleInstance::Acquire() {
  if (!lock_) return true;
  if (lock_->tryLock(0)) {
    Listen();
    return true;
  }
  if (lock_->error() == QLockFile::LockFailedError) return false;
  // The lock folder is unusable (permissions): run rather than refuse to start.
  qCWarning(LogCategory(DiagArea::App))
      << "cannot create the single-instance lock" << lock_->fileName();
  return true;
}

void SingleInstance::Listen() {
  // We hold the lock: a socket file still there was left by a crashed instance.
  QLocalServer::removeServer(socketPath_);
  if (!server_.listen(socketPath_)) {
    qCWarning(LogCategory(DiagArea::App))
        << "cannot listen on" << socketPath_ << "(" << server_.errorString()
        << "): a second start will not find this instance";
    return;
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) Serve(socket);
  });
}

void SingleInstance::Serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  if (!FromThisUser(socket)) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // The request may already be buffered (even with the peer gone), so it is read once right
  // away and again whenever more arrives, until the first line is complete.
  auto read = [this, socket] {
    if (socket->property("served").toBool()) return;
    const qint64 end = socket->peek(kMaxRequest).indexOf('\n');
    if (end < 0) {
      if (socket->bytesAvailable() >= kMaxRequest) socket->abort();
      return;
    }
    socket->setProperty("served", true);
    Handle(socket, socket->read(end + 1).trimmed());
  };
  connect(socket, &QLocalSocket::readyRead, this, read);
  read();
}

void SingleInstance::Handle(QLocalSocket* socket, const QByteArray& line) {
  if (line == "restore" || line.startsWith("restore ")) {
    QByteArray token = line.mid(8);
    if (!IsActivationToken(token)) token.clear();
    if (restore_) {
      restore_(token);
    } else {
      restorePending_ = true;
      pendingToken_ = token;
    }
    socket->disconnectFromServer();
    return;
  }
  if (line == "app-profiles" || line.startsWith("app-profiles ")) {
    QByteArray token = line.mid(13);
    if (!IsActivationToken(token)) token.clear();
    if (appProfiles_) {
      appProfiles_(token);
    } else {
      appProfilesPending_ = true;
      appProfilesToken_ = token;
    }
    socket->disconnectFromServer();
    return;
  }
  if (line == "apply" || line.startsWith("apply ")) {
    bool number = true;
    const int profile = line == "apply" ? 0 : line.mid(6).toInt(&number);
    // The answer may come much later (an upload to a mouse that does not answer); the client
    // may have gone by then.
    QPointer<QLocalSocket> guarded(socket);
    Reply reply = [guarded](const Answer& answer) {
      if (!guarded) return;
      const QByteArray kind = answer.ok ? "ok " : answer.later ? "later " : "error ";
      guarded->write(kind + answer.text.toUtf8() + "\n");
      guarded->disconnectFromServer();  // sends what is written first
    };
    // Profiles are 1..5 here as on the command line; "apply" alone is the current one.
    if (!number || (line != "apply" && !IsUserProfile(profile)))
      reply(Answer{false, QStringLiteral("bad request")});
    else if (apply_)
      apply_(profile, reply);
    else
      reply(Answer{false, QStringLiteral("the running instance is still starting")});
    return;
  }
  socket->disconnectFromServer();
}

void SingleInstance::OnRestoreRequested(RestoreHandler callback) {
  restore_ = std::move(callback);
  if (restorePending_ && restore_) {
    restorePending_ = false;
    restore_(std::exchange(pendingToken_, {}));
  }
}

void SingleInstance::OnAppProfilesRequested(RestoreHandler callback) {
  appProfiles_ = std::move(callback);
  if (appProfilesPending_ && appProfiles_) {
    appProfilesPending_ = false;
    appProfiles_(std::exchange(appProfilesToken_, {}));
  }
}

std::optional<QByteArray> SingleInstance::Exchange(const QByteArray& request, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kConnectMs)) return std::nullopt;
  socket.write(request);
  if (!socket.waitForBytesWritten(kConnectMs)) return std::nullopt;
  if (timeoutMs <= 0) {
    socket.disconnectFromServer();
    return QByteArray();
  }
  QDeadlineTimer deadline(timeoutMs);
  QByteArray reply;
  while (!reply.contains('\n')) {
    if (socket.bytesAvailable() == 0 &&
        !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      break;
    reply += socket.readAll();
  }
  reply += socket.readAll();
  if (!reply.contains('\n')) return std::nullopt;
  return reply.left(reply.indexOf('\n'));
}

bool SingleInstance::SendRestore(const QByteArray& token) {
  const QByteArray request =
      IsActivationToken(token) ? "restore " + token + "\n" : QByteArray("restore\n");
  return !socketPath_.isEmpty() && Exchange(request, 0).has_value();
}

bool SingleInstance::SendAppProfiles(const QByteArray& token) {
  const QByteArray request =
      IsActivationToken(token) ? "app-profiles " + token + "\n" : QByteArray("app-profiles\n");
  return !socketPath_.isEmpty() && Exchange(request, 0).has_value();
}

std::optional<SingleInstance::Answer> SingleInstance::SendApply(int profile, int timeoutMs) {
  if (socketPath_.isEmpty()) return std::nullopt;
  const QByteArray request =
      profile > 0 ? "apply " + QByteArray::number(profile) + "\n" : QByteArray("apply\n");
  const std::optional<QByteArray> reply = Exchange(request, timeoutMs);
  if (!reply) return std::nullopt;
  if (reply->startsWith("ok ")) return Answer{true, QString::fromUtf8(reply->mid(3))};
  if (reply->startsWith("error ")) return Answer{false, QString::fromUtf8(reply->mid(6))};
  if (reply->startsWith("later ")) return Answer{false, QString::fromUtf8(reply->mid(6)), true};
  return std::nullopt;
}

}  // namespace kestran
