/*
 * Follows the active window of KDE Plasma by having KWin run a small script that calls back over
 * D-Bus. Open exports the receiving object; Start reports an unknown window, writes, loads and
 * runs the script, and arms a timer that warns when no call has come. After that KWin drives
 * everything: an activation arrives in Activated, which checks the sender, builds a WindowIdentity
 * from the strings and hands it to Report. The destructor withdraws the object and asks KWin to
 * unload the script.
 */
#include "focus/qt/KWinFrontWindow.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>

#include "settings/Diagnostics.h"
#include "settings/FileAccess.h"

namespace kestran {

namespace {

constexpr char kKWin[] = "org.kde.KWin";

// Plasma 6 names the signal windowActivated and the window activeWindow; Plasma 5
// clientActivated and activeClient. Every value goes as a string: KWin turns script numbers
// into doubles, which would not match the method's signature.
QString ScriptText(const QString& service) {
  // %1 becomes our bus name and %2 the object path, so the script calls exactly this connection.
  // callDBus passes five strings in the order Activated declares them; a change on one side needs
  // the same on the other. Without a window the names are empty, pid is '0' and passing '1'.
  return QStringLiteral(
             "// kestran-k510: tells the program which window is in front.\n"
             "function report(w) {\n"
             "  var passing = !w || !!(w.notification || w.criticalNotification || w.dock ||\n"
             "                         w.desktopWindow || w.onScreenDisplay || w.specialWindow);\n"
             "  callDBus('%1', '%2', 'org.example.kestran_k510.FrontWindow', 'Activated',\n"
             "           w ? String(w.resourceClass) : '', w ? String(w.resourceName) : '',\n"
             "           w ? String(w.desktopFileName || '') : '', w ? String(w.pid) : '0',\n"
             "           passing ? '1' : '0');\n"
             "}\n"
             "if (workspace.windowActivated) {\n"
             "  workspace.windowActivated.connect(report);\n"
             "  report(workspace.activeWindow);\n"
             "} else {\n"
             "  workspace.clientActivated.connect(report);\n"
             "  report(workspace.activeClient);\n"
             "}\n")
      .arg(service, QString::fromLatin1(KWinFrontWindow::kObjectPath));
}

}  // namespace

std::unique_ptr<KWinFrontWindow> KWinFrontWindow::Open(const QString& scriptFolder,
                                                       QDBusConnection bus, QObject* parent) {
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(QString::fromLatin1(kKWin)).value())
    return nullptr;
  std::unique_ptr<KWinFrontWindow> watcher(new KWinFrontWindow(bus, scriptFolder, parent));
  // Only members marked Q_SCRIPTABLE go on the bus, so Activated needs that mark for the script to
  // reach it.
  if (!bus.registerObject(
          QString::fromLatin1(kObjectPath), watcher.get(),
          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableContents))
    return nullptr;
  return watcher;
}

KWinFrontWindow::KWinFrontWindow(QDBusConnection bus, QString scriptFolder, QObject* parent)
    : FrontWindowWatcher(parent), bus_(std::move(bus)), scriptFolder_(std::move(scriptFolder)) {
  // Fires once per start and is not stopped by a report; reporting_ decides whether it warns.
  firstReport_.setSingleShot(true);
  connect(&firstReport_, &QTimer::timeout, this, [this] {
    if (!reporting_)
      DiagWarning(DiagArea::Focus,
                  "KWin did not run the script that tells the window in front; "
                  "applications in front are not followed");
  });
}

KWinFrontWindow::~KWinFrontWindow() {
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  QDBusMessage unload =
      QDBusMessage::createMethodCall(kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript");
  unload << QString::fromLatin1(kPluginName);
  // NoBlock sends the request without waiting for an answer, so a slow KWin does not hold up the
  // shutdown.
  bus_.call(unload, QDBus::NoBlock);
}

void KWinFrontWindow::Start() {
  Report(WindowIdentity{});  // nothing known until the script reports
  if (!LoadScript())
    DiagWarning(DiagArea::Focus, "KWin refused the script that tells the window in front");
  firstReport_.start(kFirstReportMs);
}

bool KWinFrontWindow::LoadScript() {
  const QString path = scriptFolder_ + "/kwin-front-window.js";
  // The text holds the bus name of this connection, which changes from run to run, so the file is
  // written anew on each load.
  if (!ReplaceFileAtomically(path.toStdString(), ScriptText(bus_.baseService()).toStdString()))
    return false;
  const QString scripting = QStringLiteral("org.kde.kwin.Scripting");
  // A script left by an earlier run (a crash) goes first: one plugin name, one script.
  QDBusMessage unload =
      QDBusMessage::createMethodCall(kKWin, "/Scripting", scripting, "unloadScript");
  unload << QString::fromLatin1(kPluginName);
  // Waits for the answer, so that the old script is gone before its name is used again. The result
  // is ignored: usually there is nothing to unload.
  bus_.call(unload);
  QDBusMessage load = QDBusMessage::createMethodCall(kKWin, "/Scripting", scripting, "loadScript");
  load << path << QString::fromLatin1(kPluginName);
  const QDBusReply<int> id = bus_.call(load);
  if (!id.isValid() || id.value() < 0) return false;
  // Plasma 6 puts the script under /Scripting/Script<id>, Plasma 5 under /<id>.
  for (const QString& object : {QStringLiteral("/Scripting/Script%1").arg(id.value()),
                                QStringLiteral("/%1").arg(id.value())}) {
    // The path that does not exist answers with an error and the loop goes on: id 3 tries
    // /Scripting/Script3, then /3.
    const QDBusMessage reply =
        bus_.call(QDBusMessage::createMethodCall(kKWin, object, "org.kde.kwin.Script", "run"));
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
  }
  return false;
}

void KWinFrontWindow::Activated(const QString& resourceClass, const QString& resourceName,
                                const QString& desktopFileName, const QString& pid,
                                const QString& passing) {
  // Only KWin may say what is in front: any other program of the session could call this.
  const QString owner = bus_.interface()->serviceOwner(QString::fromLatin1(kKWin)).value();
  // Both sides are unique bus names (like :1.42): the message carries the sender's, and
  // serviceOwner resolves the well-known one. calledFromDBus comes first because message() means
  // something only during a call from the bus.
  if (!calledFromDBus() || message().service() != owner) {
    if (calledFromDBus())
      sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin reports windows"));
    return;
  }
  reporting_ = true;
  WindowIdentity identity;
  // A passing window leaves the identity as constructed, the same value Start reports.
  if (passing != QLatin1String("1")) {
    identity.kind = WindowIdentity::Kind::Application;
    AddNames(identity.names, {resourceClass.toStdString(), resourceName.toStdString(),
                              desktopFileName.toStdString()});
    bool ok = false;
    // A text that is no number leaves ok false, and "0" fails the test for a positive id, so
    // neither leads to a process lookup.
    const int process = pid.toInt(&ok);
    if (ok && process == ::getpid())
      identity.kind = WindowIdentity::Kind::Ours;
    else if (ok && process > 0)
      AddNames(identity.names, ReadProcessNames(process));
  }
  Report(identity);
}

}  // namespace kestran
