/*
 * Asks a yes-or-no question with fields to fill in, and returns their values in field order, or
 * nullopt when refused. An installed form handler answers first, then a plain question handler by
 * way of ask(); only without either is a dialog built. In the dialog each change passes the
 * current values to text_for, which supplies the text to show or a problem that switches the yes
 * button off.
 */
#include "platform/ui/form_question.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/question_box.h"

namespace platform::ui {
namespace {

FormHandler& form_handler() {
  static FormHandler installed;
  return installed;
}

QStringList first_values(const FormQuestion& question) {
  QStringList values;
  for (const FormField& field : question.fields) values << field.value;
  return values;
}

}  // namespace

std::optional<QStringList> ask_form(QWidget* parent, const FormQuestion& question) {
  // The handler's answer is returned as it is, without a look at text_for's problem.
  if (form_handler()) return form_handler()(question);
  if (has_question_handler()) {
    // A test that answers the plain questions answers this one as it opens.
    const QStringList values = first_values(question);
    // The starting values stand in for what a user would enter; if they have a problem, the answer
    // is no and ask() is not called.
    const FormText said = question.text_for(values);
    if (!said.problem.isEmpty()) return std::nullopt;
    return ask(parent, {said.text, question.yes, question.no}) ? std::optional<QStringList>(values) : std::nullopt;
  }

  QDialog box(parent);
  box.setWindowTitle(QCoreApplication::applicationName());
  auto* layout = new QVBoxLayout(&box);
  auto* text = new QLabel(&box);
  text->setObjectName(QStringLiteral("form_question_text"));
  text->setWordWrap(true);
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setMinimumWidth(box.fontMetrics().averageCharWidth() * 60);
  layout->addWidget(text);
  auto* form = new QFormLayout;
  // Both vectors get one entry per field, exactly one of the two non-null, so an index matches its
  // field and values() can tell the kinds apart.
  std::vector<QLineEdit*> edits;
  std::vector<QCheckBox*> checks;  // beside edits: null where the field is text
  for (const FormField& field : question.fields) {
    if (field.check) {
      auto* check = new QCheckBox(field.label, &box);
      // A check box's value is a string: empty is off, anything else on. It is read back as "1" or
      // empty, so a starting "yes" left checked returns as "1".
      check->setChecked(!field.value.isEmpty());
      check->setToolTip(field.tip);
      check->setAccessibleDescription(field.tip);
      form->addRow(check);
      edits.push_back(nullptr);
      checks.push_back(check);
      continue;
    }
    auto* edit = new QLineEdit(field.value, &box);
    edit->setToolTip(field.tip);
    edit->setAccessibleDescription(field.tip);
    auto* label = new QLabel(field.label, &box);
    // An access key in the label now moves the focus to this edit.
    label->setBuddy(edit);
    form->addRow(label, edit);
    edits.push_back(edit);
    checks.push_back(nullptr);
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(&box);
  QPushButton* yes = buttons->addButton(question.yes, QDialogButtonBox::AcceptRole);
  buttons->addButton(question.no, QDialogButtonBox::RejectRole);
  yes->setDefault(true);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);

  const auto values = [&edits, &checks] {
    QStringList out;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      out << (edits[i] ? edits[i]->text() : checks[i]->isChecked() ? QStringLiteral("1") : QString());
    }
    return out;
  };
  // Captures locals by reference, which holds because the box that triggers it lives and runs
  // within this call.
  const auto refresh = [&] {
    const FormText said = question.text_for(values());
    // The problem takes the place of the question in the same label, and the accessible name
    // follows it.
    text->setText(said.problem.isEmpty() ? said.text : said.problem);
    text->setAccessibleName(text->text());
    yes->setEnabled(said.problem.isEmpty());
  };
  for (QLineEdit* edit : edits) {
    if (edit) QObject::connect(edit, &QLineEdit::textChanged, &box, refresh);
  }
  for (QCheckBox* check : checks) {
    if (check) QObject::connect(check, &QCheckBox::toggled, &box, refresh);
  }
  // The connections react only to changes, so the first text and the state of the yes button are
  // set here.
  refresh();
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  // Enter in a field accepts too: never with a problem on show.
  if (!question.text_for(values()).problem.isEmpty()) return std::nullopt;
  return values();
}

FormHandler set_form_handler(FormHandler replacement) {
  FormHandler previous = std::move(form_handler());
  form_handler() = std::move(replacement);
  return previous;
}

}  // namespace platform::ui
