#include "app/main_window.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTranslator>

#include "app/start_page.h"
#include "app/version_file.h"
#include "colourcode/code_dialog.h"
#include "colourcode/code_entry_dialog.h"
#include "database/dan_dialog.h"
#include "pricelist/price_dialog.h"
#include "ui/qt_ui.h"

namespace quillon::gui {
namespace {

QIcon aboutIcon() {
  QPixmap pm(16, 15);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 51, 153));
  p.drawEllipse(QRectF(0.5, 0, 15, 15));
  QFont f;
  f.setBold(true);
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0.5, 0, 15, 15), Qt::AlignCenter, QStringLiteral("?"));
  return QIcon(pm);
}

}  // namespace

void installRussianTranslation(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);
  else
    delete translator;
}

MainWindow::MainWindow() : ui_(std::make_unique<QtUi>(this)) {
  registerCodeEntryDialogs(*ui_);
  setWindowTitle(QStringLiteral("Quillon"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(800, 600);

  page_ = new StartPage;
  setCentralWidget(page_);
  connect(page_, &StartPage::databaseEditorRequested, this, [this] { openDatabaseEditor(); });
  connect(page_, &StartPage::colourCodeEditorRequested, this, &MainWindow::openColourCodeEditor);
  connect(page_, &StartPage::priceListRequested, this, &MainWindow::openPriceList);
  connect(page_, &StartPage::fileDropped, this, [this](const QString& path) { openDatabaseEditor(path); });

  auto* about = new QAction(aboutIcon(), QStringLiteral("О программе ..."), this);
  connect(about, &QAction::triggered, this, &MainWindow::showAbout);

  auto* toolbar = addToolBar(QStringLiteral("Панель инструментов"));
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setIconSize(QSize(16, 15));
  toolbar->addAction(about);
  toolbar->hide();
  auto* status = statusBar();
  status->hide();

  QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
  file->addAction(QStringLiteral("Выход"), this, &QWidget::close);

  QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
  QAction* toolbarAction = toolbar->toggleViewAction();
  toolbarAction->setText(QStringLiteral("Панель инструментов"));
  view->addAction(toolbarAction);
  QAction* statusAction = view->addAction(QStringLiteral("Строка состояния"));
  statusAction->setCheckable(true);
  statusAction->setChecked(false);
  connect(statusAction, &QAction::toggled, status, &QWidget::setVisible);

  QMenu* service = menuBar()->addMenu(QStringLiteral("Сервис"));
  service->addAction(QStringLiteral("Создать файл версии"), this, &MainWindow::editVersionFile);

  QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
  help->addAction(QStringLiteral("Помощь"), this, &MainWindow::showHelp);
  help->addSeparator();
  help->addAction(about);

  auto* open = new QAction(this);
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, &MainWindow::chooseAndOpenDatabase);
  addAction(open);
}

MainWindow::~MainWindow() = default;

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (sized_) return;
  sized_ = true;
  // 800 x 600 is the outer size; once the window manager has framed the window, give it the rest.
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.width() > 0 && frame.height() > 0 && frame.width() < 200 && frame.height() < 200)
    setFixedSize(QSize(800, 600) - frame);
}

void MainWindow::openDatabaseEditor(const QString& path) {
  DanDialog dialog(*ui_, this);
  if (!path.isEmpty()) dialog.openOnShow(path);
  dialog.exec();
}

void MainWindow::chooseAndOpenDatabase() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), QString(),
                                                    QStringLiteral("Quillon Files (*.dan)"), nullptr,
                                                    QFileDialog::DontUseNativeDialog);
  if (!path.isEmpty()) openDatabaseEditor(path);
}

void MainWindow::editVersionFile() { quillon::editVersionFile(*ui_); }

void MainWindow::showAbout() {
  QDialog box(this);
  box.setWindowTitle(QStringLiteral("О программе Quillon"));
  auto* logo = new QLabel;
  logo->setPixmap(paintLogo());
  auto* texts = new QVBoxLayout;
  for (const char* t : {"Quillon v. 19.8", "Редактор для программы Tessera 20.2", "30 сентября 2020 г."})
    texts->addWidget(new QLabel(QString::fromUtf8(t)));
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("c1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(logo);
  row->addLayout(texts);
  row->addWidget(ok, 0, Qt::AlignTop);
  box.setLayout(row);
  box.layout()->setSizeConstraint(QLayout::SetFixedSize);
  box.exec();
}

void MainWindow::showHelp() {
  QMessageBox::information(this, QStringLiteral("Quillon"),
                           QStringLiteral("Справочная система в эту версию Quillon не входит."));
}

void MainWindow::openColourCodeEditor() {
  CodeDialog dialog(*ui_, this);
  dialog.exec();
}

void MainWindow::openPriceList() {
  PriceDialog dialog(*ui_, this);
  dialog.exec();
}

}  // namespace quillon::gui
