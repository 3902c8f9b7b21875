#include "fleet/tcp_link.h"

namespace fleet {

TcpLink::TcpLink() : own_(std::make_unique<AppUpgrade>()), upgrade_(own_.get()) {
  // The outcome says what went wrong; a box per device would say it again.
  own_->set_boxes(false);
}

TcpLink::TcpLink(AppUpgrade& borrowed) : upgrade_(&borrowed) {}

TcpLink::~TcpLink() { stop(); }

void TcpLink::stop() {
  // A borrowed connection goes on serving its owner.
  if (!own_) return;
  own_->stop();
  own_->set_dialog(nullptr);
}

}  // namespace fleet
