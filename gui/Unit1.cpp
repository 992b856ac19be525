#include "gui/Unit1.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/Analysis.h"
#include "gui/ABOUT.h"
#include "gui/DvdRows.h"
#include "gui/FileIntake.h"
#include "gui/Locations.h"
#include "gui/ResultTexts.h"
#include "gui/Settings.h"
#include "gui/Translation.h"
#include "gui/Unit2.h"

namespace quadrel::gui {
namespace {

constexpr int kStartWidth = 850;

// The local files among a drag's URLs, in the order given.
QStringList LocalFiles(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr || !mime->hasUrls()) {
    return paths;
  }
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) {
      paths << QDir::toNativeSeparators(QDir::cleanPath(url.toLocalFile()));
    }
  }
  return paths;
}

}  // namespace

TForm1::TForm1(Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  BuildForm();
  FormCreate();
  AboutBox = new TAboutBox(this);
  Form2 = new TForm2(this);

  worker_.setMaxThreadCount(1);
  // Only the user's changes: choosing from the list, or typing. Filling the list is none.
  connect(ComboBox1, &QComboBox::textActivated, this, &TForm1::ComboBox1Change);
  connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboBox1Change);
  // The window sees each key before the control that has the focus.
  QCoreApplication::instance()->installEventFilter(this);
}

TForm1::~TForm1() {
  QCoreApplication::instance()->removeEventFilter(this);
  abort_requested_ = true;
  worker_.waitForDone();
  run_.reset();  // what the worker posted meanwhile is dropped
  FormDestroy();
}

void TForm1::FormCreate() {
  header_search_limit_ = 256;
  resize(kStartWidth, height());
  ComboBox1->setEditText(tr(kAspectPrompt));
  for (const char* line : kEasyLines) {
    Memo1->appendPlainText(tr(line));
  }
  busy_ = false;

  if (const auto settings = LoadWindowSettings(options_.settings_path)) {
    move(settings->left, settings->top);
    header_search_limit_ = settings->header_search_limit;
    keepupdate->setChecked(settings->keep_update_time);
    AreaSearch->setChecked(settings->area_search);
  } else {
    CenterOnScreen();
  }
  AreaSearch->setText(tr("ヘッダーを範囲検索する(%1)(&S)").arg(header_search_limit_.load()));
  setAcceptDrops(true);
}

void TForm1::FormDestroy() {
  WindowSettings settings;
  settings.top = pos().y();
  settings.left = pos().x();
  settings.header_search_limit = header_search_limit_;
  settings.keep_update_time = keepupdate->isChecked();
  settings.area_search = AreaSearch->isChecked();
  if (!SaveWindowSettings(options_.settings_path, settings)) {
    ShowMessage(tr("%1に書き込めません").arg(QString::fromStdString(options_.settings_path)));
  }
}

void TForm1::CenterOnScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) {
    return;
  }
  // A window larger than the screen keeps its top left corner on it, so its title and menu
  // can still be reached.
  const QRect available = screen->availableGeometry();
  const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), available);
  move(std::max(centred.left(), available.left()), std::max(centred.top(), available.top()));
}

void TForm1::ShowMessage(const QString& text) {
  if (message_sink_) {
    message_sink_(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
  box.exec();
}

void TForm1::SetMessageSink(std::function<void(const QString& text)> sink) {
  message_sink_ = std::move(sink);
}

void TForm1::ShowResultWindow() {
  if (result_window_sink_) {
    result_window_sink_();
    return;
  }
  Form2->exec();
}

void TForm1::SetResultWindowSink(std::function<void()> sink) {
  result_window_sink_ = std::move(sink);
}

void TForm1::SetPanelText(int panel, const QString& text) {
  panels_.at(static_cast<size_t>(panel))->setText(text);
}

QString TForm1::PanelText(int panel) const {
  return panels_.at(static_cast<size_t>(panel))->text();
}

void TForm1::ClearList() {
  ListView1->clear();
}

QTreeWidgetItem* TForm1::AddRow(const QStringList& texts) {
  auto* item = new QTreeWidgetItem(texts);
  item->setData(0, kRowIdRole, next_row_id_++);
  ListView1->addTopLevelItem(item);
  return item;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalFiles(event->mimeData());
  if (paths.isEmpty()) {
    return;
  }
  event->acceptProposedAction();
  // The files are taken in once the drag has ended: waiting for a file and showing message boxes
  // would otherwise hold the program the files came from.
  QMetaObject::invokeMethod(
      this, [this, paths] { WMDropFiles(paths); }, Qt::QueuedConnection);
}

void TForm1::WMDropFiles(const QStringList& paths) {
  OpenHooks hooks;
  hooks.before_wait = [] { QCoreApplication::processEvents(); };
  hooks.on_failed_attempt = [this](uint32_t failures) {
    SetPanelText(0, QString::fromStdString(OpenAttemptText(failures)));
  };
  if (options_.open_wait) {
    hooks.wait = options_.open_wait;
  }
  for (const QString& path : paths) {
    const std::string local = QFile::encodeName(path).toStdString();
    // A DVD-Video folder (or the folder above one): a row per title set.
    if (const auto disc = TakeInDisc(local, hooks)) {
      SetPanelText(0, QString());
      SetPanelText(1, QString());
      if (!disc->message.empty()) {
        ShowMessage(QString::fromStdString(disc->message));
      }
      for (const RowTexts& row : disc->rows) {
        QStringList texts;
        for (const std::string& cell : row) {
          texts << QString::fromStdString(cell);
        }
        AddRow(texts);
      }
      continue;
    }
    OpenResult opened = OpenWithRetry(local.c_str(), hooks);
    SetPanelText(0, QString());
    SetPanelText(1, QString());
    const IntakeResult result = FinishIntake(opened, local);
    if (!result.listed) {
      ShowMessage(QString::fromStdString(result.message));
      continue;
    }
    QStringList texts;
    for (const std::string& cell : result.row) {
      texts << QString::fromStdString(cell);
    }
    AddRow(texts);
  }
}

void TForm1::M1Click() {
  if (busy_) {
    ShowMessage(Tr(text::kBusy));
    return;
  }
  busy_ = true;
  const bool automatic = PnlEasy->isHidden();  // the mode after the switch
  PnlEasy->setVisible(automatic);
  PnlPro->setVisible(!automatic);
  S1->setEnabled(!automatic);
  busy_ = false;
}

void TForm1::keepupdateClick(bool checked) {
  keep_update_time_ = checked;
}

void TForm1::AreaSearchClick(bool checked) {
  area_search_ = checked;
}

void TForm1::V1Click() {
  AboutBox->exec();
}

void TForm1::N2Click() {
  // The help file beside the program first; otherwise the installed HTML help.
  std::vector<std::string> data_dirs;
  for (const QString& folder :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    data_dirs.push_back(QFile::encodeName(folder).toStdString());
  }
  const std::string help =
      HelpDocumentPath(QFile::encodeName(options_.program_dir).toStdString(), data_dirs);
  if (!help.empty()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(help.c_str())));
  }
}

void TForm1::SysMoveClick() {
  if (QWindow* window = windowHandle()) {
    window->startSystemMove();
  }
}

void TForm1::SysTopLeftClick() {
  move(0, 0);
  update();
}

}  // namespace quadrel::gui
