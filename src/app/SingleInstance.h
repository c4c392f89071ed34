#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kestran {

// The first of `candidates` that is, or can be made, a folder only this user can enter: owned by
// the user, mode 0700 (an own folder open to others is made 0700), not a link. Each one refused
// leaves a warning saying why (another user made it first); empty when none can be used.
QString FirstPrivateFolder(const QStringList& candidates);

// One running copy per user. The first instance holds "<name>.lock" in the user's runtime
// folder and listens on the socket file "<name>.socket" beside it; the folder is private to the
// user (mode 0700), so no other user can connect to the socket or take its name first. A lock
// left by a crashed instance is stale (its process is gone) and is taken over together with the
// socket file.
//
// Requests are single lines: "restore" or "restore TOKEN" brings the window back (TOKEN: the
// later start's activation token, which lets the first copy activate its window where a
// client may not do that by itself); "apply" or "apply N" uploads a profile and is answered
// with one line once the upload has ended: "ok <text>", "error <text>", or "later <text>"
// when the copy cannot send now (see Answer::later); "app-profiles" or "app-profiles TOKEN"
// opens the "Application Profiles" dialog (TOKEN as for restore).
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  struct Answer {
    bool ok = false;
    QString text;
    bool later = false;  // not ok, and not a failure: the mouse cannot take a profile now
  };
  // Sends the answer; callable later, on this thread, once (the socket may be gone by then).
  using Reply = std::function<void(const Answer&)>;
  // profile 0: the current one. The handler answers through `reply`, now or later.
  using AsyncApplyHandler = std::function<void(int profile, Reply reply)>;
  using ApplyHandler = std::function<Answer(int profile)>;
  // token: the later start's activation token, empty when it had none (or a malformed one).
  using RestoreHandler = std::function<void(const QByteArray& token)>;

  // folder: where the lock and the socket live; empty for the user's runtime folder, else a
  // private folder in /tmp, else one in the user's cache folder (see FirstPrivateFolder).
  explicit SingleInstance(QString name = QStringLiteral("kestran-k510"), QString folder = {});
  ~SingleInstance() override;

  // True when this process is the first instance (it then listens for requests). False when
  // another one runs; nothing has been sent to it yet.
  bool Acquire();

  // In a later instance: ask the running one to restore its window, handing it this start's
  // activation token (waits about one second for the connection). False when it could not be
  // reached.
  bool SendRestore(const QByteArray& token = {});
  // In a later instance: ask the running one to open its "Application Profiles" dialog, as
  // SendRestore does for the window.
  bool SendAppProfiles(const QByteArray& token = {});
  // In a later instance: ask the running one to apply a profile and wait for its answer;
  // nullopt when it could not be reached or did not answer in time.
  std::optional<Answer> SendApply(int profile, int timeoutMs = 15000);

  // In the first instance. A restore that arrived before the callback was set runs when it is
  // set. Without an apply handler, apply requests are answered with an error.
  void OnRestoreRequested(RestoreHandler callback);
  void OnRestoreRequested(std::function<void()> callback) {
    OnRestoreRequested(RestoreHandler([f = std::move(callback)](const QByteArray&) { f(); }));
  }
  // In the first instance; a request that arrived before it was set runs when it is set.
  void OnAppProfilesRequested(RestoreHandler callback);
  void OnApplyRequested(AsyncApplyHandler handler) { apply_ = std::move(handler); }
  void OnApplyRequested(ApplyHandler handler) {
    apply_ = [f = std::move(handler)](int profile, const Reply& reply) { reply(f(profile)); };
  }

  QString socketPath() const { return socketPath_; }

 private:
  void Listen();
  void Serve(class QLocalSocket* socket);
  void Handle(QLocalSocket* socket, const QByteArray& line);
  std::optional<QByteArray> Exchange(const QByteArray& request, int timeoutMs);

  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  RestoreHandler restore_;
  bool restorePending_ = false;
  QByteArray pendingToken_;
  AsyncApplyHandler apply_;
  RestoreHandler appProfiles_;
  bool appProfilesPending_ = false;
  QByteArray appProfilesToken_;
};

}  // namespace kestran
