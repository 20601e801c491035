/*
 * Builds the editor window around a CodeEditor and keeps the two in step. Buttons, keys and text
 * boxes call the editor, and sync() copies its state back into the widgets, so the editor stays
 * the one holder of the data. The syncing_ flag breaks the loop this would make: while sync()
 * moves the selection, the list's handler ignores it.
 */
#include "gui/colourcode/code_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QListView>

#include "core/formats/formats.h"
#include "core/colourcode/code_editor.h"
#include "gui/ui/file_types.h"
#include "gui/ui/help.h"
#include "gui/ui/line_list_model.h"
#include "gui/ui/long_list_view.h"
#include "gui/ui/undo_history.h"
#include "gui/ui/widget_helpers.h"

namespace quillon::gui {

CodeDialog::CodeDialog(Ui& ui, QWidget* parent)
    : EditorDialog(QStringLiteral("Кодировка"), parent), editor_(std::make_unique<CodeEditor>(ui, history())) {
  setDocument(*editor_);
  setObjectName(QStringLiteral("dialog131"));
  setHelpSection(this, "colour-codes-and-price-lists");


  // `e` names the object owned by editor_, so the callbacks stay valid after the constructor
  // returns, but not once editor_ is gone.
  const CodeEditor& e = *editor_;
  model_ = new LineListModel({[&e] { return static_cast<int>(e.entries().size()); },
                              [&e](int row) { return e.listLine(row); }, [&e] { return e.listRevision(); }},
                             this);
  list_ = new LongListView;
  list_->setObjectName(controlName(1000));
  list_->setAccessibleName(QStringLiteral("Элементы"));
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setModel(model_);
  list_->setMinimumSize(240, 320);

  version_ = new QLineEdit;
  version_->setObjectName(controlName(1016));
  auto* versionRow = new QFormLayout;
  versionRow->addRow(QStringLiteral("Версия"), version_);

  auto* commands = new QVBoxLayout;
  QPushButton* openButton = commandButton(1001, QStringLiteral("Открыть"), [this] { openChosen(); });
  QPushButton* saveButton = commandButton(1002, QStringLiteral("Сохранить"), [this] { editor_->saveAs(); });
  commands->addWidget(openButton);
  commands->addWidget(saveButton);
  commands->addSpacing(12);
  commands->addWidget(commandButton(1003, QStringLiteral("Добавить"), [this] { editor_->add(); }));
  commands->addWidget(commandButton(1015, QStringLiteral("Изменить"), [this] { editor_->edit(); }));
  commands->addWidget(commandButton(1022, QStringLiteral("Удалить"), [this] { editor_->remove(); }));
  commands->addWidget(commandButton(1018, QStringLiteral("Очистить"), [this] {
    editor_->clear();
  }));
  commands->addSpacing(12);
  commands->addLayout(versionRow);

  signature_ = new QLineEdit;
  signature_->setObjectName(controlName(1017));
  auto* familyBox = new QGroupBox(QStringLiteral("Спецификация"));
  auto* familyLayout = new QVBoxLayout(familyBox);
  familyLayout->addWidget(signature_);
  for (const CodeFamily& f : codeFamilies()) {
    // The id is copied into the handler because `f` ends with each turn of the loop.
    const int id = f.buttonId;
    familyLayout->addWidget(commandButton(id, QString::fromUtf8(f.buttonText), [this, id] { editor_->chooseFamily(id); }));
  }
  commands->addWidget(familyBox);
  commands->addStretch();

  QPushButton* close = closeButton();
  commands->addWidget(close);

  auto* top = new QHBoxLayout(this);
  top->addWidget(list_, 1);
  top->addLayout(commands);
  // The null takes the place of a plain save button: this window saves through saveAs() alone.
  addFileMenu(openButton, nullptr, saveButton);
  addEditMenu();
  resize(560, 440);

  // The row is negative when nothing is selected, and then the editor keeps its current index.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (const int row = selectedRow(list_); !syncing_ && row >= 0) editor_->setCurrentIndex(row);
  });
  keepLineSelected(list_, [this] { return editor_->currentIndex(); });
  bindKeys(list_, [this] { editor_->edit(); }, [this] { editor_->remove(); });
  bindHeaderBox(version_, [this](std::string t) { editor_->setVersionText(std::move(t)); });
  bindHeaderBox(signature_, [this](std::string t) { editor_->setSignatureText(std::move(t)); });

  // The first fill comes last, when the widgets and the model it writes to exist.
  sync();
}

// Defined here, where CodeEditor is a complete type: the header just declares it, and unique_ptr
// needs the full type to delete it.
CodeDialog::~CodeDialog() = default;

// The model is refreshed before the row is selected, since the editor's index may point to a line
// the view did not have before, such as one just added.
void CodeDialog::sync() {
  syncing_ = true;
  model_->refresh();
  setIfDiffers(version_, editor_->versionText());
  setIfDiffers(signature_, editor_->signatureText());
  selectViewRow(list_, editor_->currentIndex());
  setFilePath(QString::fromStdString(editor_->currentPath()));
  syncing_ = false;
}

}  // namespace quillon::gui
