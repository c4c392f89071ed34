// A plain window for the tests of the application in front: `kestran-test-window APP_ID`
// shows a window whose Wayland app id (and title) is APP_ID until it is ended.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

namespace {
class Window : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) return 2;
  QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
  Window window;
  window.setTitle(QString::fromLocal8Bit(argv[1]));
  window.resize(200, 150);
  window.show();
  return app.exec();
}
