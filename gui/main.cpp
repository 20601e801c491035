#include <QApplication>
#include <QLocale>

#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  quillon::gui::installRussianTranslation(app);
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

  quillon::gui::MainWindow window;
  window.show();

  // "quillon FILE": the editor of the file's type on that file, once the window is up.
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) window.openFileWhenActive(args.at(1));
  return app.exec();
}
