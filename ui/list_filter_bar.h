#pragma once
// The line under the device list that narrows it: a field whose text every
// row shown contains in its id, ip, mac or status (regardless of case), and,
// when asked from the list's menu, only the devices that did not succeed in
// the last run or only the missing ones. It says how many rows are shown of how many. Ctrl+F opens
// it; Escape in the field shows every row again and closes it.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <unordered_set>

class QLabel;
class QLineEdit;
namespace platform::ui {
class ListCtrl;
}

class ListFilterBar : public QWidget {
  Q_OBJECT
 public:
  ListFilterBar(platform::ui::ListCtrl* list, QWidget* parent);

  // Shows the bar and puts the cursor in its field, its text selected.
  void open();
  // Every row again; the bar goes and the list has the focus.
  void close();
  // What the rows kept in sight are, as the count under the list names them.
  enum class Kept { failed, missing };
  // Only these rows (the last run's that did not succeed, or the missing
  // devices), or none: all.
  void set_only(std::optional<std::unordered_set<std::uint64_t>> rows, Kept kept);
  bool only_some() const { return only_.has_value(); }
  // Whether the filter keeps any of these rows out of sight.
  bool hides_any(const std::unordered_set<std::uint64_t>& rows) const;
  // The text goes; the bar stays as it is.
  void clear_text();
  QLineEdit* field() const { return field_; }

 signals:
  // Shown or hidden: the window places its controls again.
  void placed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void count();

  platform::ui::ListCtrl* list_;
  QLineEdit* field_;
  QLabel* count_;
  std::optional<std::unordered_set<std::uint64_t>> only_;
  Kept kept_ = Kept::failed;
};
