// Stands in for the accessibility service of a desktop on a test's own
// message bus: it says a screen reader is running and that the accessibility
// bus is this same bus. A Qt program on that bus then sends its accessibility
// events as it would to Orca, and a test can watch them through Qt's own
// interfaces. Prints "ready" once its name is on the bus.
//   DBUS_SESSION_BUS_ADDRESS=... a11y_bus_stub

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <cstdio>

namespace {

class BusAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
 public:
  BusAdaptor(QObject* parent, QString address) : QDBusAbstractAdaptor(parent), address_(std::move(address)) {}

 public slots:
  QString GetAddress() const { return address_; }

 private:
  QString address_;
};

class StatusAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
  Q_PROPERTY(bool IsEnabled READ on)
  Q_PROPERTY(bool ScreenReaderEnabled READ on)
 public:
  explicit StatusAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  bool on() const { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QObject bus;
  new BusAdaptor(&bus, qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
  new StatusAdaptor(&bus);
  QDBusConnection session = QDBusConnection::sessionBus();
  if (!session.registerObject(QStringLiteral("/org/a11y/bus"), &bus) ||
      !session.registerService(QStringLiteral("org.a11y.Bus"))) {
    std::fprintf(stderr, "a11y_bus_stub: cannot register on the bus: %s\n",
                 qPrintable(session.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "a11y_bus_stub.moc"
