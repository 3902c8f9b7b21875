#include "ui/search_texts.h"

#include <QCoreApplication>
#include <arpa/inet.h>

#include <QStringList>
#include <cerrno>
#include <cstring>

namespace {
// The words of this part, for its translators.
struct SearchTr {
  Q_DECLARE_TR_FUNCTIONS(Search)
};
}  // namespace



QString search_socket_failure_text(int error) {
  QString remedy;
  switch (error) {
    case EMFILE:
    case ENFILE:
      remedy = SearchTr::tr("Close some programs or windows");
      break;
    case EACCES:
    case EPERM:
      remedy = SearchTr::tr("Allow this program to use the network");
      break;
    case EAFNOSUPPORT:
      remedy = SearchTr::tr("Turn IPv4 networking on");
      break;
    default:
      remedy = SearchTr::tr("Check the network settings");
  }
  return SearchTr::tr(
             "The search for devices cannot start: no network socket could be opened (%1). "
             "A device can still be upgraded by typing its address. %2, then press Search to try again.")
      .arg(QString::fromLocal8Bit(std::strerror(error)), remedy);
}

QString search_sent_text(const std::vector<DeviceSearch::Destination>& destinations) {
  QStringList where;
  for (const DeviceSearch::Destination& to : destinations) {
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &to.address.sin_addr, address, sizeof address);
    where << (to.interface.empty() ? QString::fromLatin1(address)
                                   : QStringLiteral("%1 (%2)").arg(QString::fromLatin1(address),
                                                                   QString::fromStdString(to.interface)));
  }
  const std::uint16_t port = destinations.empty() ? 0 : ntohs(destinations.front().address.sin_port);
  return SearchTr::tr("Search sent to %1, UDP port %2.").arg(where.join(QStringLiteral(", ")), QString::number(port));
}

QString found_text(std::size_t found, std::size_t missing) {
  if (missing == 0) return SearchTr::tr("%1 found").arg(found);
  return SearchTr::tr("%1 found, %2 missing").arg(found).arg(missing);
}
