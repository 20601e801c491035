#pragma once
// Dialogs over a DialogModel. They work on a copy of the model, so that "Отмена" leaves it untouched,
// and hand the copy back only when OK passes the model's check.
#include <QDialog>
#include <functional>
#include <vector>

#include "core/ui/dialog_model.h"
#include "core/ui/ui.h"

class QBoxLayout;
class QButtonGroup;

namespace quillon {
struct ControlDecl;
}

namespace quillon::gui {

class ModelDialog : public QDialog {
  Q_OBJECT
 public:
  ModelDialog(DialogModel& model, QWidget* parent);

  virtual void load() = 0;   // model -> widgets
  virtual void store() = 0;  // widgets -> model
  // The widget of a control number; by default the child named "c" + number.
  virtual QWidget* control(int id) const;

  void accept() override;
  // Before the dialog is first shown: the letter each caption shares with the other forms of its kind,
  // and which boxes are spare (see giveMnemonics).
  void wishAltKeys();

 protected:
  void showEvent(QShowEvent* event) override;
  // Enables each control of the form as the model says; part of every load.
  void showEnabledStates();
  DialogModel& model() { return work_; }
  // A push button of the form: the model acts on what the widgets hold now, then the widgets show it.
  void trigger(int id);
  // The form's controls into `top`: as they are when they fit the screen the dialog opens on, else in a
  // scrolling area, so that the buttons below stay on the screen.
  void placeBody(QBoxLayout* top, QWidget* body);
  // Enter in a box that feeds a list presses the list's Add.
  void bindEnterKeys();
  // OK (c1, the default) and "Отмена" (c2) at the end of `layout`.
  void addOkCancel(QBoxLayout* layout);

 private:
  DialogModel& target_;
  DialogModel work_;
  bool shownOnce_ = false;
};

// The value controls of a form and their widgets: builds the widgets from their declarations and moves
// values between them and the model. Shared by the generic form and the dedicated entry dialogs.
class FormControls {
 public:
  // An edit, integer edit, editable combo box or check box, named "c" + id; bound as well.
  QWidget* addField(const ControlDecl& c);
  // A line edit of a row of column edits, named "c" + id; bound as well.
  QWidget* addColumnEdit(const ControlDecl& c, int width);
  // `count` consecutive radio buttons as one exclusive group, button i having group id i; the caller
  // lays out group->button(i).
  QButtonGroup* addRadioGroup(const ControlDecl* first, int count, QObject* owner);
  // A list box showing the model's lines for the control; its selection is the model's selected row.
  QWidget* addList(const ControlDecl& c);

  void load(const DialogModel& m) const;
  void store(DialogModel& m) const;

 private:
  struct Bound {
    const ControlDecl* decl;
    QWidget* widget;
    QButtonGroup* radios;
  };
  std::vector<Bound> bound_;
};

// Lays out `controls` into `layout` as the generic form does, binding the value controls to `fields`;
// buttons, a check box's click and a list's double click call `trigger` with the control's number.
// Rich dialogs arrange several such blocks of their form. The controls must outlive the widgets.
void buildForm(FormControls& fields, const std::vector<ControlDecl>& controls, QBoxLayout* layout, QWidget* owner,
               const std::function<void(int)>& trigger);

// The generic form: builds any simple input dialog from its FormDecl.
class FormDialog final : public ModelDialog {
  Q_OBJECT
 public:
  FormDialog(DialogModel& model, QWidget* parent);

  void load() override;
  void store() override;

 private:
  FormControls controls_;
};

}  // namespace quillon::gui
