#include "ui/site_devices.h"

#include <QCoreApplication>
#include <cstring>

#include "platform/message_box.h"
#include "ui/details_pane.h"

namespace {
// The words of this part, for its translators.
struct SiteDevicesTr {
  Q_DECLARE_TR_FUNCTIONS(SiteDevices)
};
}  // namespace


SiteDevices::SiteDevices(DialogParts parts, std::string store_path, MissingFound missing_found)
    : parts_(std::move(parts)), missing_found_(std::move(missing_found)), memory_(std::move(store_path)) {
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return finishing_ || !work_.empty(); });
      if (work_.empty()) return;  // finishing, and nothing left in hand
      std::function<void()> next = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      next();
      lock.lock();
    }
  });
}

SiteDevices::~SiteDevices() { finish(); }

void SiteDevices::finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SiteDevices::run(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (finishing_) return;
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void SiteDevices::said(const site::DeviceMemory::Noted& noted) {
  if (!noted.first_failure) return;
  parts_.post([this, text = store_problem_text(noted.status, memory_.path())] {
    parts_.details->add(text);
    platform::message_box(text.toUtf8().constData());
  });
}

void SiteDevices::search_ended(std::vector<site::SeenDevice> answers) {
  run([this, answers = std::move(answers)] {
    const site::DeviceMemory::Noted noted = memory_.record_search(answers, site::now_millis());
    said(noted);
    if (!noted.status.ok()) return;
    parts_.post([this, missing = memory_.missing().devices]() mutable { missing_found_(std::move(missing)); });
  });
}

void SiteDevices::heard(std::vector<site::SeenDevice> answers) {
  run([this, answers = std::move(answers)] { said(memory_.record_seen(answers, site::now_millis())); });
}

void SiteDevices::forget(std::vector<std::string> names) {
  run([this, names = std::move(names)] { said(memory_.forget(names, nullptr)); });
}

QString store_problem_text(const site::StoreStatus& status, const std::string& shown) {
  using site::StoreProblem;
  const QString path = QString::fromStdString(shown);
  QString why;
  switch (status.problem) {
    case StoreProblem::none: return {};
    case StoreProblem::no_place: why = SiteDevicesTr::tr("there is no folder for it"); break;
    case StoreProblem::folder:
    case StoreProblem::open: why = QString::fromLocal8Bit(std::strerror(status.error)); break;
    case StoreProblem::symlink: why = SiteDevicesTr::tr("it is a symbolic link, and they are never kept through one"); break;
    case StoreProblem::not_regular: why = SiteDevicesTr::tr("it is not a regular file"); break;
    case StoreProblem::writable_by_others:
      why = SiteDevicesTr::tr("other users could change it or its folder, so it is not used");
      break;
    case StoreProblem::damaged: why = SiteDevicesTr::tr("it is damaged or not a database; it is left as it is"); break;
    case StoreProblem::foreign: why = SiteDevicesTr::tr("it is another program's database; it is left as it is"); break;
    case StoreProblem::newer: why = SiteDevicesTr::tr("a later release wrote it; it is left as it is"); break;
    case StoreProblem::busy: why = SiteDevicesTr::tr("another program has held it for too long"); break;
    case StoreProblem::full: why = SiteDevicesTr::tr("the disk is full"); break;
    case StoreProblem::failed: why = QString::fromStdString(status.detail); break;
  }
  return SiteDevicesTr::tr("The site's devices are not being remembered (%1): %2.").arg(path, why);
}
