/*
 * Runs the main window's life from construction to the saving of its settings, and passes drops
 * and menu commands on to the window model. Dropped URLs become local paths, wait in the event
 * queue until the drag is over, and then reach the model as encoded file names. Message boxes and
 * the result window each go through one method, where an installed callback can take their place.
 * The model is created after the controls and the objects it works through, and start-up and
 * shutdown both depend on that order.
 */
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
#include <QSize>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/Locations.h"
#include "app/WindowTexts.h"
#include "gui/ABOUT.h"
#include "gui/Translation.h"
#include "gui/Unit1View.h"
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
    // Other URLs, such as web links, are skipped; a drag holding nothing else gives an empty list
    // and is not accepted.
    if (url.isLocalFile()) {
      paths << QDir::toNativeSeparators(QDir::cleanPath(url.toLocalFile()));
    }
  }
  return paths;
}

}  // namespace

TForm1::TForm1(Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  // The controls come first: ListRows keeps the ListView1 pointer, which is null until the form is
  // built. The model then receives references to the view and the rows, and FormCreate already
  // calls the model.
  BuildForm();
  view_ = std::make_unique<View>(*this);
  rows_ = std::make_unique<ListRows>(ListView1);
  app::WindowModel::Options model_options;
  model_options.settings_path = options_.settings_path;
  model_options.open_wait = options_.open_wait;
  model_options.on_match = options_.on_match;
  model_ = std::make_unique<app::WindowModel>(*view_, *rows_, std::move(model_options));
  FormCreate();
  AboutBox = new TAboutBox(this);
  Form2 = new TForm2(this);

  // Only the user's changes: choosing from the list, or typing. Filling the list is none.
  connect(ComboBox1, &QComboBox::textActivated, this, &TForm1::ComboBox1Change);
  connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboBox1Change);
  // The window sees each key before the control that has the focus.
  QCoreApplication::instance()->installEventFilter(this);
}

// The filter goes first, so no further key event enters a window being taken down. The model is
// closed before the settings are written, but the object must outlive FormDestroy, which saves
// through it.
TForm1::~TForm1() {
  QCoreApplication::instance()->removeEventFilter(this);
  model_->Close();
  FormDestroy();
}

void TForm1::FormCreate() {
  // Only the width is set; the height stays as the form was built.
  resize(kStartWidth, height());
  ComboBox1->setEditText(Tr(app::text::kAspectPrompt));
  for (const app::Message& line : app::text::kEasyLines) {
    Memo1->appendPlainText(Tr(line));
  }
  // Loading comes before the check marks and the caption below, which read their values back from
  // the model. Without a stored position the window is centred and the check marks are left as
  // built.
  if (const auto position = model_->LoadSettings()) {
    move(position->left, position->top);
    keepupdate->setChecked(model_->KeepUpdateTime());
    AreaSearch->setChecked(model_->AreaSearchOn());
  } else {
    CenterOnScreen();
  }
  AreaSearch->setText(QString::fromStdString(model_->AreaSearchCaption()));
  setAcceptDrops(true);
}

void TForm1::FormDestroy() {
  // The vertical coordinate goes first here, the reverse of the order move() takes.
  model_->SaveSettings({pos().y(), pos().x()});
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
  // On an 800 pixel wide area starting at 0, a window 850 wide would be centred at -25; the larger
  // value, 0, is used.
  move(std::max(centred.left(), available.left()), std::max(centred.top(), available.top()));
}

// Without a sink this returns only when the box is closed. Its exec() runs an event loop of its
// own, so queued calls and other events are still handled meanwhile.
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

// Form2 is created at the end of the constructor, so without a sink this may only be called on a
// finished window. Like the message box, exec() blocks the caller but keeps events running.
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
  // Only 0 and 1 are valid. at() throws std::out_of_range for anything else, including a negative
  // panel, which the cast turns into a huge index.
  panels_.at(static_cast<size_t>(panel))->setText(text);
}

QString TForm1::PanelText(int panel) const {
  return panels_.at(static_cast<size_t>(panel))->text();
}

void TForm1::ClearList() {
  model_->ResultAcknowledged();
}

// Texts beyond the last column are dropped, and cells without a text keep their default. The model
// issues the identity, by which the new item is then looked up in the list.
QTreeWidgetItem* TForm1::AddRow(const QStringList& texts) {
  app::Row row;
  for (int column = 0; column < texts.size() && column < app::kColumnCount; ++column) {
    row.cells[static_cast<size_t>(column)] = texts[column].toStdString();
  }
  return rows_->FindItem(model_->AddRow(row));
}

// Accepting here is what makes Qt go on to deliver the move and drop events of this drag.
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
  // The event and its data are valid only during this handler, so the queued call holds its own
  // copy of the paths. It is tied to this window and is discarded if the window is destroyed
  // first.
  event->acceptProposedAction();
  // The files are taken in once the drag has ended: waiting for a file and showing message boxes
  // would otherwise hold the program the files came from.
  QMetaObject::invokeMethod(
      this, [this, paths] { WMDropFiles(paths); }, Qt::QueuedConnection);
}

// The names are converted to the local 8-bit encoding and handed over in one call, in the order
// dropped.
void TForm1::WMDropFiles(const QStringList& paths) {
  std::vector<std::string> files;
  for (const QString& path : paths) {
    files.push_back(QFile::encodeName(path).toStdString());
  }
  model_->TakeIn(files);
}

void TForm1::E1Click() {
  model_->Execute();
}

void TForm1::N1Click() {
  model_->Restore();
}

void TForm1::M1Click() {
  model_->SwitchMode();
}

void TForm1::keepupdateClick(bool checked) {
  model_->SetKeepUpdateTime(checked);
}

void TForm1::AreaSearchClick(bool checked) {
  model_->SetAreaSearch(checked);
}

void TForm1::V1Click() {
  AboutBox->exec();
}

void TForm1::N2Click() {
  // The help file beside the program first; otherwise the installed HTML help.
  std::vector<std::string> data_dirs;
  // Qt lists the user's own data folder before the system-wide ones, so help installed there is
  // found first.
  for (const QString& folder :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    data_dirs.push_back(QFile::encodeName(folder).toStdString());
  }
  const std::string help =
      app::HelpDocumentPath(QFile::encodeName(options_.program_dir).toStdString(), data_dirs);
  // With no help document found, the command does nothing.
  if (!help.empty()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(help.c_str())));
  }
}

void TForm1::SysMoveClick() {
  // The handle is null until the native window exists; the move itself is carried out by the
  // window system.
  if (QWindow* window = windowHandle()) {
    window->startSystemMove();
  }
}

void TForm1::SysTopLeftClick() {
  // For a top-level window these are desktop coordinates, so with several screens this is the
  // desktop's origin, not the corner of the current screen.
  move(0, 0);
  update();
}

}  // namespace quadrel::gui
