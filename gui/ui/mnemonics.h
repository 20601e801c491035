#pragma once
// Alt+letter for every button, check box, labelled box and menu entry, chosen so that no two in one window
// or menu share a letter. The texts stay as they are to a screen reader: Qt drops the marker from names.
class QMenuBar;
class QWidget;

namespace quillon::gui {

void giveMnemonics(QWidget* window);
void giveMnemonics(QMenuBar* bar);

}  // namespace quillon::gui
