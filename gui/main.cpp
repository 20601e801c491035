#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <cstdio>
#include <optional>

#include "core/session/licence.h"
#include "gui/app/main_window.h"
#include "core/kinds/kinds.h"

namespace {

// The options QApplication takes for itself, so that the parser lets them through to it: those with a
// value, then the switches.
constexpr const char* kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                           "qwindowgeometry", "qwindowicon", "qwindowtitle", "display",
                                           "geometry", "style", "stylesheet", "session", "name", "title"};
constexpr const char* kQtSwitches[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

struct Start {
  std::optional<int> exitCode;  // set: answered or refused, no window
  QString file;
};

// The command line, read before anything of the desktop is made: --help, --version and a wrong line are
// answered on the terminal, with no display needed.
Start readCommandLine(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QStringLiteral(
      "Quillon: the editor of the Tessera handbook's reference databases (its interface is in Russian).\n"
      "Without FILE it opens at its start page."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Print this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Print the version and the licence, and exit."));
  parser.addOption(help);
  parser.addOption(version);
  for (const char* name : kQtValueOptions) {
    QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  for (const char* name : kQtSwitches) {
    QCommandLineOption o(QString::fromLatin1(name));
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  parser.addPositionalArgument(
      QStringLiteral("FILE"),
      QStringLiteral("The file to open in the editor of its type: an element database (.dan), a colour-code "
                     "file (.cod), a price list (.pl) or the version file InfoVer.dan."),
      QStringLiteral("[FILE]"));

  Start start;
  const auto refuse = [&](const QString& why) {
    std::fprintf(stderr, "quillon: %s\nTry 'quillon --help' for the usage.\n", why.toLocal8Bit().constData());
    start.exitCode = 2;
    return start;
  };
  if (!parser.parse(QCoreApplication::arguments())) return refuse(parser.errorText());
  if (parser.isSet(help)) {
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    start.exitCode = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    return start;
  }
  if (parser.isSet(version)) {
    std::printf("quillon %s\n%s", QUILLON_VERSION, quillon::kLicenceNotice);
    start.exitCode = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    return start;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) return refuse(QStringLiteral("one FILE at most; %1 were given").arg(files.size()));
  start.file = files.value(0);
  return start;
}

}  // namespace

int main(int argc, char** argv) {
  // A kind whose declaration contradicts itself stops the program here, not at the user's first click.
  try {
    quillon::elementKinds();
  } catch (const quillon::DeclarationError& e) {
    std::fprintf(stderr, "quillon: %s\n", e.what());
    return 70;
  }
  const Start start = readCommandLine(argc, argv);
  if (start.exitCode) return *start.exitCode;

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  quillon::gui::installRussianTranslation(app);
  quillon::gui::useSansSerifFont();
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

  quillon::gui::MainWindow window;
  window.show();

  // "quillon FILE": the editor of the file's type on that file, once the window is up.
  window.startUp(start.file);
  return app.exec();
}
