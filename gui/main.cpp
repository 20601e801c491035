#include <QApplication>
#include <QLocale>
#include <cstdio>

#include "app/main_window.h"
#include "kinds/kinds.h"

int main(int argc, char** argv) {
  // A kind whose declaration contradicts itself stops the program here, not at the user's first click.
  try {
    quillon::elementKinds();
  } catch (const quillon::DeclarationError& e) {
    std::fprintf(stderr, "quillon: %s\n", e.what());
    return 70;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  quillon::gui::installRussianTranslation(app);
  quillon::gui::useSansSerifFont();
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

  quillon::gui::MainWindow window;
  window.show();

  // "quillon FILE": the editor of the file's type on that file, once the window is up.
  const QStringList args = QApplication::arguments();
  window.startUp(args.size() > 1 ? args.at(1) : QString());
  return app.exec();
}
