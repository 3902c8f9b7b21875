// Saves the whole X screen as a PNG, to look at the running tool under Xvfb:
//   ketra-screen-grab OUT.png [DELAY_MS]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [DELAY_MS]\n", argv[0]);
    return 2;
  }
  if (argc > 2) QThread::msleep(static_cast<unsigned long>(std::atoi(argv[2])));
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
