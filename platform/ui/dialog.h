#pragma once
// A modal dialog built from a template. Subclasses bind the controls they use in
// DoDataExchange, prepare them in OnInitDialog and handle the buttons in
// OnCommand; IDOK and IDCANCEL end the dialog unless a subclass takes them.

#include <QDialog>
#include <QIcon>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"

namespace platform::ui {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;

class Dialog : public QDialog {
  Q_OBJECT
 public:
  explicit Dialog(const DialogTemplate& dialog_template, QWidget* parent = nullptr);

  // Builds the controls, runs OnInitDialog and shows the dialog until it ends;
  // returns the id of the button that ended it.
  int DoModal();
  // Builds the controls and runs OnInitDialog, without waiting (once only).
  void Create();
  // The control with the given id (the first one, for IDC_STATIC).
  QWidget* GetDlgItem(int id) const;
  BaseUnits base_units() const { return base_; }
  // The icon the dialog shows: its window icon and any static icon control.
  void SetIcon(const QIcon& icon);
  // Puts every control where its anchors say for the dialog's present size,
  // then calls OnSize. A resizable dialog does this whenever it is resized.
  void RepositionControls();
  // Keeps a strip of this many pixels along the bottom free of the template's
  // controls, for a pane of the subclass's own: the controls are placed in the
  // area above it, and the dialog grows (or shrinks) by the change, as does
  // its smallest size.
  void SetBottomStrip(int height);
  int bottom_strip() const { return bottom_strip_; }

 protected:
  virtual void DoDataExchange() {}
  // True: the focus goes to the first control with a tab stop.
  virtual bool OnInitDialog();
  // A push button was clicked.
  virtual void OnCommand(int id);
  // The controls have just been placed for a client area of cx by cy pixels.
  virtual void OnSize(int cx, int cy) {
    (void)cx;
    (void)cy;
  }
  void EndDialog(int result);
  void resizeEvent(QResizeEvent* event) override;

  template <class Control>
  void DDX_Control(int id, Control*& member) {
    member = qobject_cast<Control*>(GetDlgItem(id));
    Q_ASSERT(member);
  }


 public:
  void reject() override;  // Escape and the close box: as the Cancel button
  void accept() override;

 private:
  void create_controls();
  QWidget* create_control(const ControlTemplate& control);

  const DialogTemplate& template_;
  std::vector<QWidget*> controls_;  // in template order
  std::vector<QRect> at_minimum_;   // each control's place at the smallest size, in pixels
  QSize minimum_size_;  // of the template's area, without the bottom strip
  int bottom_strip_ = 0;
  int strip_growth_ = 0;  // how much taller the window grew for the strip (what closing it gives back)
  BaseUnits base_{};
  bool created_ = false;
  QIcon icon_;
};

}  // namespace platform::ui
