#include <QApplication>
#include <QTimer>

#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  quillon::gui::installRussianTranslation(app);

  quillon::gui::MainWindow window;
  window.show();

  // "quillon FILE.dan": the database editor on that file, once the window is up.
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) {
    const QString path = args.at(1);
    QTimer::singleShot(0, &window, [&window, path] { window.openDatabaseEditor(path); });
  }
  return app.exec();
}
