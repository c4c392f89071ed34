#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <cstring>
#include <future>
#include <vector>

#include <gtest/gtest.h>

namespace kestran {
namespace {

QString UniqueName() {
  return "kestran-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Runs the event loop until done() or five seconds have passed.
template <typename Done>
bool ProcessUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// A peer that is not Qt: connects, writes the pieces and closes at once.
bool SendRaw(const QString& path, std::initializer_list<const char*> pieces) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray p = QFile::encodeName(path);
  std::memcpy(address.sun_path, p.constData(),
              std::min<size_t>(p.size(), sizeof address.sun_path - 1));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  for (const char* piece : pieces) ok = ok && ::write(fd, piece, std::strlen(piece)) > 0;
  ::close(fd);
  return ok;
}

// A first instance that counts the restores it is asked for.
struct CountingInstance {
  CountingInstance(const QString& name, const QString& folder) : instance(name, folder) {
    instance.OnRestoreRequested([this] { ++restores; });
  }
  SingleInstance instance;
  int restores = 0;
};

// A later start in the same folder asks for the window: true once the first one restored it.
bool LaterStartRestores(CountingInstance& first, const QString& name, const QString& folder) {
  SingleInstance later(name, folder);
  if (later.Acquire() || !later.SendRestore()) return false;
  return ProcessUntil([&] { return first.restores == 1; });
}

TEST(SingleInstance, ASecondInstanceAsksTheFirstToRestoreItsWindow) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  CountingInstance first(name, dir.path());
  ASSERT_TRUE(first.instance.Acquire());
  EXPECT_TRUE(QFileInfo(first.instance.socketPath()).exists());
  EXPECT_TRUE(LaterStartRestores(first, name, dir.path()));
}

TEST(SingleInstance, ALockAndSocketLeftByACrashedInstanceAreTakenOver) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QLockFile lock(dir.path() + "/" + name + ".lock");
    _exit(lock.tryLock(0) ? 0 : 1);  // ends without unlocking, like a crash
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(QFile::exists(dir.path() + "/" + name + ".lock"));
  // The socket file of the crashed instance: bound, nobody listening.
  const QByteArray stale = QFile::encodeName(dir.path() + "/" + name + ".socket");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, stale.constData(), stale.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  CountingInstance instance(name, dir.path());
  ASSERT_TRUE(instance.instance.Acquire());
  EXPECT_TRUE(LaterStartRestores(instance, name, dir.path()));
}

TEST(SingleInstance, AServerOnTheOldAbstractNameCapturesNothing) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  // Squatters on the names earlier versions listened on (abstract namespace).
  QLocalServer squatter;
  squatter.setSocketOptions(QLocalServer::AbstractNamespaceOption);
  ASSERT_TRUE(squatter.listen(name + "-" + QString::number(getuid())));
  QLocalServer squatter2;
  squatter2.setSocketOptions(QLocalServer::AbstractNamespaceOption);
  ASSERT_TRUE(squatter2.listen(dir.path() + "/" + name + ".socket"));

  CountingInstance first(name, dir.path());
  ASSERT_TRUE(first.instance.Acquire());
  EXPECT_TRUE(LaterStartRestores(first, name, dir.path()));
  EXPECT_FALSE(squatter.hasPendingConnections());
  EXPECT_FALSE(squatter2.hasPendingConnections());
}

TEST(SingleInstance, RestoresSentAndClosedAtOnceAreNeverLost) {
  QTemporaryDir dir;
  SingleInstance first(UniqueName(), dir.path());
  ASSERT_TRUE(first.Acquire());
  // Before the callback is set: remembered and run when it is.
  ASSERT_TRUE(SendRaw(first.socketPath(), {"restore\n"}));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  int restores = 0;
  first.OnRestoreRequested([&] { ++restores; });
  EXPECT_TRUE(ProcessUntil([&] { return restores == 1; }));

  // Many peers gone before the server has looked at them, some writing in pieces. Batches stay
  // below the listen backlog (the peers and the server share this thread).
  int sent = 1;
  for (int batch = 0; batch < 10; ++batch) {
    for (int i = 0; i < 20; ++i, ++sent) {
      if (i % 4 == 0)
        ASSERT_TRUE(SendRaw(first.socketPath(), {"res", "tore", "\n"}));
      else
        ASSERT_TRUE(SendRaw(first.socketPath(), {"restore\n"}));
    }
    EXPECT_TRUE(ProcessUntil([&] { return restores == sent; })) << restores << " of " << sent;
  }
  // Anything else is no restore.
  ASSERT_TRUE(SendRaw(first.socketPath(), {"restorex\n"}));
  ASSERT_TRUE(SendRaw(first.socketPath(), {"restore"}));  // no end of line
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(restores, sent);
}

// The later start's activation token reaches the first copy as it was sent; what cannot be a
// token (spaces inside, control bytes, far too long) still restores, without one.
TEST(SingleInstance, ARestoreCarriesTheLaterStartsActivationToken) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  SingleInstance first(name, dir.path());
  ASSERT_TRUE(first.Acquire());
  std::vector<QByteArray> tokens;
  first.OnRestoreRequested([&](const QByteArray& token) { tokens.push_back(token); });
  const QByteArray gnome = "gnome-shell/kestran-k510/2417-12-host_TIME1234567";
  const QByteArray longest(400, 'x');
  const struct {
    QByteArray sent;
    QByteArray received;
  } cases[] = {
      {gnome, gnome}, {"", ""}, {longest, longest}, {longest + "x", ""}, {"with\ttab", ""}};
  for (const auto& c : cases) {
    SingleInstance later(name, dir.path());
    ASSERT_FALSE(later.Acquire());
    ASSERT_TRUE(later.SendRestore(c.sent));
    ASSERT_TRUE(ProcessUntil([&] { return !tokens.empty(); })) << c.sent.left(40).constData();
    EXPECT_EQ(tokens.back(), c.received) << c.sent.left(40).constData();
    tokens.clear();
  }
  // A peer writing the request by hand: a token with a space in it is none.
  ASSERT_TRUE(SendRaw(first.socketPath(), {"restore abc def\n"}));
  ASSERT_TRUE(ProcessUntil([&] { return !tokens.empty(); }));
  EXPECT_EQ(tokens.back(), QByteArray());
}

// "--app-profiles" against a running copy: its dialog opens there, with the later start's
// token, also when the request came before the copy could open it; it is no restore.
TEST(SingleInstance, AnAppProfilesRequestReachesItsOwnHandler) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  CountingInstance first(name, dir.path());
  ASSERT_TRUE(first.instance.Acquire());
  SingleInstance later(name, dir.path());
  ASSERT_FALSE(later.Acquire());
  ASSERT_TRUE(later.SendAppProfiles("xdg-token-1"));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  std::vector<QByteArray> opened;
  first.instance.OnAppProfilesRequested([&](const QByteArray& token) { opened.push_back(token); });
  ASSERT_TRUE(ProcessUntil([&] { return opened.size() == 1; }));
  EXPECT_EQ(opened.back(), "xdg-token-1");
  ASSERT_TRUE(later.SendAppProfiles());
  ASSERT_TRUE(ProcessUntil([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened.back(), QByteArray());
  ASSERT_TRUE(SendRaw(first.instance.socketPath(), {"app-profiles a b\n"}));  // no token
  ASSERT_TRUE(SendRaw(first.instance.socketPath(), {"app-profilesx\n"}));     // no request
  ASSERT_TRUE(ProcessUntil([&] { return opened.size() == 3; }));
  EXPECT_EQ(opened.back(), QByteArray());
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(opened.size(), 3u);
  EXPECT_EQ(first.restores, 0);
}

TEST(SingleInstance, AnApplyRequestGetsTheHandlersAnswer) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  SingleInstance first(name, dir.path());
  ASSERT_TRUE(first.Acquire());
  auto ask = [&](int profile) {
    auto answer = std::async(std::launch::async, [&] {
      SingleInstance later(name, dir.path());
      return later.Acquire() ? std::nullopt : later.SendApply(profile, 5000);
    });
    ProcessUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return answer.get();
  };

  auto starting = ask(2);  // no handler yet
  ASSERT_TRUE(starting.has_value());
  EXPECT_FALSE(starting->ok);

  std::vector<int> asked;
  first.OnApplyRequested([&](int profile) {
    asked.push_back(profile);
    return SingleInstance::Answer{profile != 4, QString("profile %1").arg(profile)};
  });
  for (int profile : {0, 3, 4}) {
    const auto answer = ask(profile);
    ASSERT_TRUE(answer.has_value()) << profile;
    EXPECT_EQ(answer->ok, profile != 4);
    EXPECT_EQ(answer->text, QString("profile %1").arg(profile));
  }
  // Profiles are 1..5 over the socket too: 6 and 7 are the program's own sections.
  for (int profile : {6, 7, 8, 99999}) {
    const auto answer = ask(profile);
    ASSERT_TRUE(answer.has_value()) << profile;
    EXPECT_FALSE(answer->ok) << profile;
    EXPECT_EQ(answer->text, "bad request") << profile;
  }
  EXPECT_EQ(asked, (std::vector<int>{0, 3, 4}));
}

// The running copy answers once its upload is over, which may take long; a copy that cannot
// send now says so with its own kind of answer.
TEST(SingleInstance, AnApplyAnswerMayComeLaterAndTellANotNow) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  SingleInstance first(name, dir.path());
  ASSERT_TRUE(first.Acquire());
  first.OnApplyRequested([](int profile, SingleInstance::Reply reply) {
    QTimer::singleShot(300, [profile, reply] {
      reply(SingleInstance::Answer{false, QString("profile %1").arg(profile), profile == 5});
    });
  });
  for (int profile : {4, 5}) {
    SingleInstance later(name, dir.path());
    ASSERT_FALSE(later.Acquire());
    auto answer = std::async(std::launch::async, [&] { return later.SendApply(profile, 20000); });
    ProcessUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto got = answer.get();
    ASSERT_TRUE(got.has_value()) << profile;
    EXPECT_FALSE(got->ok);
    EXPECT_EQ(got->later, profile == 5);
    EXPECT_EQ(got->text, QString("profile %1").arg(profile));
  }
}

// Another user who can reach the socket (a folder others may pass through, a socket file others
// may write) is still refused by the peer check: nothing is applied and nothing is answered.
TEST(SingleInstance, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  QTemporaryDir dir;
  const QString name = UniqueName();
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
  SingleInstance first(name, dir.path());
  ASSERT_TRUE(first.Acquire());
  const QByteArray socketPath = QFile::encodeName(dir.path() + "/" + name + ".socket");
  ASSERT_EQ(::chmod(socketPath.constData(), 0777), 0);
  int applies = 0;
  first.OnApplyRequested([&](int) {
    ++applies;
    return SingleInstance::Answer{true, "applied"};
  });

  // The child's result travels through a pipe: the test process may not be able to wait
  // for it (SIGCHLD handling of the libraries).
  int result[2];
  ASSERT_EQ(::pipe2(result, O_CLOEXEC | O_NONBLOCK), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto end = [&](char code) {
      [[maybe_unused]] const ssize_t n = ::write(result[1], &code, 1);
      ::_exit(0);
    };
    // nobody: 65534 on Debian.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) end('u');
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(),
                std::min<size_t>(socketPath.size(), sizeof address.sun_path - 1));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) end('c');
    const char request[] = "apply 1\n";
    if (::write(fd, request, sizeof request - 1) != sizeof request - 1) end('w');
    char answer[64];
    const ssize_t n = ::read(fd, answer, sizeof answer);  // ends when the server closes
    end(n > 0 ? 'a' : 'k');
  }
  ASSERT_GT(child, 0);
  ::close(result[1]);
  char code = 0;
  EXPECT_TRUE(ProcessUntil([&] { return code != 0 || ::read(result[0], &code, 1) == 1; }));
  ::close(result[0]);
  EXPECT_EQ(code, 'k') << "u: setuid, c: connect, w: write failed; a: the peer got an answer";
  QCoreApplication::processEvents();
  EXPECT_EQ(applies, 0);
  // The same request from this user is served.
  SingleInstance later(name, dir.path());
  ASSERT_FALSE(later.Acquire());
  auto answer = std::async(std::launch::async, [&] { return later.SendApply(1, 5000); });
  ProcessUntil(
      [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  const auto got = answer.get();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(applies, 1);
}

TEST(SingleInstance, ASocketThatCannotBeCreatedLeavesAWarningAndTheProgramRuns) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  ASSERT_TRUE(QDir(dir.path()).mkdir(name + ".socket"));  // in the way of the socket file
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) warnings << text;
      });
  SingleInstance first(name, dir.path());
  const bool acquired = first.Acquire();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(acquired);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings.first().contains("cannot listen on")) << warnings.first().toStdString();
}

// Collects the warnings logged while alive.
class WarningLog {
 public:
  WarningLog() {
    lines().clear();
    previous_ =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          if (type == QtWarningMsg) lines() << text;
        });
  }
  ~WarningLog() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }

 private:
  QtMessageHandler previous_;
};

mode_t ModeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

TEST(FirstPrivateFolder, TakesOnlyAFolderOfThisUserAndMakesItPrivate) {
  QTemporaryDir dir;
  const QString own = dir.path() + "/own", link = dir.path() + "/link";
  ASSERT_TRUE(QDir().mkdir(own));
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
  ASSERT_TRUE(QFile::link(own, link));
  {
    WarningLog log;
    // A link is refused even when it leads to an own folder; the own folder is made 0700.
    EXPECT_EQ(FirstPrivateFolder({link, own}), own);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(link)) << log.lines().first().toStdString();
  }
  EXPECT_EQ(ModeOf(own), 0700u);
  const QString fresh = dir.path() + "/fresh";
  EXPECT_EQ(FirstPrivateFolder({dir.path() + "/no/such/parent", fresh}), fresh);
  EXPECT_EQ(ModeOf(fresh), 0700u);
  WarningLog log;
  EXPECT_EQ(FirstPrivateFolder({link}), QString());
  EXPECT_EQ(log.lines().size(), 2) << "the refused folder, then that single instance is off";
}

// Sets environment variables (an empty value unsets) for the object's life.
class EnvironmentFor {
 public:
  EnvironmentFor(std::initializer_list<std::pair<const char*, QString>> values) {
    for (const auto& [name, value] : values) {
      saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
      if (value.isEmpty())
        qunsetenv(name);
      else
        qputenv(name, QFile::encodeName(value));
    }
  }
  ~EnvironmentFor() {
    for (const Saved& s : saved_) {
      if (s.set)
        qputenv(s.name, s.value);
      else
        qunsetenv(s.name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool set;
    QByteArray value;
  };
  std::vector<Saved> saved_;
};

// Without XDG_RUNTIME_DIR, another user may make our folder in /tmp first: the lock then lives
// in the user's cache folder, and a later start still finds the first copy.
TEST(SingleInstance, AFallbackFolderAnotherUserMadeFirstIsPassedOver) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  QTemporaryDir tmp, cache;
  const EnvironmentFor env{
      {"XDG_RUNTIME_DIR", {}}, {"TMPDIR", tmp.path()}, {"XDG_CACHE_HOME", cache.path()}};
  // Ours and the one Qt would fall back to.
  const QString taken = tmp.path() + "/kestran-k510-" + QString::number(::geteuid());
  for (const QString& folder : {taken, tmp.path() + "/runtime-root"}) {
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
  }

  const QString name = UniqueName();
  WarningLog log;
  CountingInstance first(name, {});
  ASSERT_TRUE(first.instance.Acquire());
  EXPECT_TRUE(first.instance.socketPath().startsWith(cache.path() + "/"))
      << first.instance.socketPath().toStdString();
  EXPECT_TRUE(LaterStartRestores(first, name, {}));
  ASSERT_FALSE(log.lines().isEmpty());
  EXPECT_TRUE(log.lines().first().contains("belongs to user 65534"))
      << log.lines().first().toStdString();
  EXPECT_TRUE(QDir(taken).isEmpty()) << "nothing of ours in the other user's folder";
}

}  // namespace
}  // namespace kestran
