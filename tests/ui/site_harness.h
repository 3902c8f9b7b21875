#pragma once
// What the tests of the dialog upgrading many devices share: the answers to
// its questions, the boxes it shows, and a site of devices inside the process
// (fleet/loopback_device.h) listed as rows, with an image chosen, so a test
// says only what its devices do and what it looks at.

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/loopback_device.h"
#include "platform/ui/form_question.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/message_box_queue.h"
#include "platform/ui/question_box.h"
#include "tests/ui/dialog_harness.h"
#include "tests/ui/ui_test_support.h"
#include "ui/main_dlg.h"

namespace ui_test {

// Answers every question the dialog asks as told, and remembers them. The
// question before an upgrade of many is answered with the rollout given: by
// default all at once with no halt, as the tests of what happens to each
// device want; none keeps what the box offers.
class Answers {
 public:
  explicit Answers(bool yes, std::optional<QStringList> rollout = QStringList{"100%", "100%"})
      : previous_(platform::ui::set_question_handler([this](const platform::ui::Question& q) {
          asked << q.text;
          return yes_;
        })),
        previous_form_(platform::ui::set_form_handler([this](const platform::ui::FormQuestion& q) {
          QStringList values;
          for (const platform::ui::FormField& field : q.fields) values << field.value;
          offered << values;
          if (rollout_) {
            // The rollout's fields as told, any further field as offered.
            for (qsizetype i = 0; i < rollout_->size() && i < values.size(); ++i) values[i] = (*rollout_)[i];
          }
          const platform::ui::FormText said = q.text_for(values);
          asked << (said.problem.isEmpty() ? said.text : said.problem);
          return yes_ && said.problem.isEmpty() ? std::optional<QStringList>(values) : std::nullopt;
        })),
        yes_(yes),
        rollout_(std::move(rollout)) {}
  ~Answers() {
    platform::ui::set_question_handler(std::move(previous_));
    platform::ui::set_form_handler(std::move(previous_form_));
  }
  void answer(bool yes) { yes_ = yes; }
  void rollout(std::optional<QStringList> values) { rollout_ = std::move(values); }
  QStringList asked;
  QList<QStringList> offered;  // the fields' values as each box opened

 private:
  platform::ui::QuestionHandler previous_;
  platform::ui::FormHandler previous_form_;
  bool yes_;
  std::optional<QStringList> rollout_;
};

// Boxes as the program queues them, taken down as they open.
struct Boxes {
  Boxes() : queue([this](const QString& text) { shown << text; }) { queue.bind_platform_message_box(); }
  QStringList shown;
  platform::ui::MessageBoxQueue queue;
};

// The dialog with a site of loopback devices listed, device k as "dev-k" at
// an address of the tests' own, device 0 on top; an image chosen. Each
// harness has an image of its own, so that what an earlier one recorded in
// the history never makes its devices look done.
struct SiteHarness {
  explicit SiteHarness(const std::vector<fleet::LoopbackScript>& scripts,
                       std::chrono::milliseconds confirm_within = std::chrono::seconds(1))
      : addresses(scripts.size()), site(listed(scripts, addresses)), answers(true) {
    static std::uint32_t made = 0;
    image = file_in(dir, "fw.img");
    (void)write_image(image, 5000 + ++made);
    h.dlg.upgrade_job().use_links(site.links(), confirm_within);
    for (std::size_t k = scripts.size(); k-- > 0;) {
      h.dlg.AddDevice(name(k).c_str(), ip(k).c_str(), ("02:00:00:00:01:" + std::to_string(10 + k)).c_str());
    }
    (void)QTest::qWaitFor([this] { return h.list()->GetItemCount() == static_cast<int>(addresses.size()); });
    h.control<QLineEdit>("IDC_IMAGE_PATH")->setText(image);
  }

  static std::string name(std::size_t k) { return "dev-" + std::to_string(k); }
  std::string ip(std::size_t k) const { return addresses[k].ip(); }
  // The row now showing device k (-1: none shows it).
  int row_of(std::size_t k) {
    for (int row = 0; row < h.list()->GetItemCount(); ++row) {
      if (h.list()->GetItemText(row, 1) == QString::fromStdString(ip(k))) return row;
    }
    return -1;
  }
  QString status(std::size_t k) {
    const int row = row_of(k);
    return row < 0 ? QStringLiteral("(no row)") : h.list()->GetItemText(row, CMainDlg::COLUMN_STATUS);
  }
  // Highlights these devices' rows, and only those.
  void select(const std::vector<std::size_t>& devices) {
    QItemSelection rows;
    for (const std::size_t k : devices) {
      const QModelIndex at = h.list()->model()->index(row_of(k), 0);
      rows.select(at, at);
    }
    h.list()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  std::vector<std::size_t> selected() {
    std::vector<std::size_t> out;
    for (const int row : h.list()->GetSelectedRows()) {
      for (std::size_t k = 0; k < addresses.size(); ++k) {
        if (h.list()->GetItemText(row, 1) == QString::fromStdString(ip(k))) out.push_back(k);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  QPushButton* upgrade_button() { return h.control<QPushButton>("IDOK"); }

  TempDir dir;
  QString image;
  std::vector<TestAddress> addresses;
  fleet::LoopbackSite site;
  Answers answers;
  Boxes boxes;
  Harness h;
  QSignalSpy finished{&h.dlg, &CMainDlg::upgrade_finished};

 private:
  static std::vector<fleet::LoopbackSite::Listed> listed(const std::vector<fleet::LoopbackScript>& scripts,
                                                         const std::vector<TestAddress>& addresses) {
    std::vector<fleet::LoopbackSite::Listed> out;
    for (std::size_t k = 0; k < scripts.size(); ++k) out.push_back({addresses[k].ip(), scripts[k]});
    return out;
  }
};

}  // namespace ui_test
