#pragma once
// Dialogs over a DialogModel. They work on a copy of the model, so that "Отмена" leaves it untouched,
// and hand the copy back only when OK passes the model's check.
#include <QDialog>
#include <vector>

#include "ui/ui.h"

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

 protected:
  DialogModel& model() { return work_; }
  // A push button of the form: the model acts on what the widgets hold now, then the widgets show it.
  void trigger(int id);

 private:
  DialogModel& target_;
  DialogModel work_;
};

// The generic form: builds any simple input dialog from its FormDecl.
class FormDialog final : public ModelDialog {
  Q_OBJECT
 public:
  FormDialog(DialogModel& model, QWidget* parent);

  void load() override;
  void store() override;

 private:
  struct Bound {
    const ControlDecl* decl;
    QWidget* widget;
  };
  std::vector<Bound> bound_;
};

}  // namespace quillon::gui
