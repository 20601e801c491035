#pragma once
// How every dialog of the program answers the keyboard and typed text, whatever widgets it is built of:
// - Enter on a focused push button presses that button; Enter in a box that feeds a list presses the
//   list's Add (pressOnEnter); Enter in any other text box, an editable combo (after a showing completion is
//   taken) or a check box presses the dialog's own default button, even after the focus has passed over
//   other buttons; Enter in a list or a table never closes the dialog.
// - Tab enters a radio group at its checked button and leaves the group in one step.
// - Home and End in a table go to its first and last row; F1 opens the manual at the window's section.
// - Characters that Windows-1251 cannot hold are refused in every line edit and editable combo, with a
//   hint beside the box; a key whose characters are all refused changes nothing, a paste keeps the rest.
// A dialog takes all of this by one call in its constructor; widgets added later are covered too.
class QDialog;
class QPushButton;
class QString;
class QWidget;

namespace quillon::gui {

void adoptDialogConduct(QDialog* dialog);

// Only the Alt letters under either layout, for a window that answers every other key its own way; the
// letters of open menus, in every window.
void adoptAltLetters(QWidget* window);

// Enter in `box` presses `button` instead of the dialog's default.
void pressOnEnter(QWidget* box, QPushButton* button);

// The hint shown when typed or pasted characters are refused.
QString refusedCharactersHint(const QString& refused);

}  // namespace quillon::gui
