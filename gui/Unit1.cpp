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
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "core/Analysis.h"
#include "gui/ABOUT.h"
#include "gui/FileIntake.h"
#include "gui/FormFont.h"
#include "gui/ResultTexts.h"
#include "gui/Settings.h"
#include "gui/Unit2.h"

namespace quadrel::gui {
namespace {

constexpr int kDesignClientHeight = 341;
constexpr int kStartWidth = 850;
constexpr int kPanelHeight = 49;

const char* const kAspectPrompt = "アスペクト比を選択してください";
const char* const kEasyLines[] = {"MPEG-1 VideoCD 4:3に変換",
                                  "MPEG-2: 4:3<->16:9を自動で決めます。"};
const char* const kAreaSearchCaption = "ヘッダーを範囲検索する(%1)(&S)";
const char* const kSettingsNotWritten = "%1に書き込めません";
const char* const kHelpFile = "quadrel.chm";
// Where an installation keeps the HTML help, below a data folder such as /usr/share.
const char* const kInstalledHelp = "quadrel/help/index.html";

struct ColumnDesign {
  const char* caption;
  int width;
};
const ColumnDesign kColumns[kColumnCount] = {
    {"状況", 150},      {"ファイル名", 100}, {"パス名", 50},    {"MPEG", 40},
    {"Aspect(元)", 70}, {"Aspect(先)", 70},  {"MPEG情報", 300}, {"stream", 60},
};

QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Grid lines between the cells of the list, as a report view draws them.
class GridLineDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(208, 208, 208));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
};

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

QLabel* ModeLabel(const char* text, QWidget* parent) {
  auto* label = new QLabel(Text(text), parent);
  label->setFont(FormFont(16));
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  label->setPalette(palette);
  label->move(8, 12);
  label->adjustSize();
  return label;
}

}  // namespace

TForm1::TForm1(Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  setObjectName("Form1");
  setWindowTitle("Quadrel");
  setFont(FormFont(11));
  BuildPanels();
  BuildList();
  BuildStatus();
  BuildMenu();

  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PnlEasy);
  layout->addWidget(PnlPro);
  layout->addWidget(ListView1, 1);
  layout->addWidget(ProgressBar1);
  setCentralWidget(client);
  resize(width(), menuBar()->sizeHint().height() + kDesignClientHeight);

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

void TForm1::BuildPanels() {
  PnlEasy = new QFrame(this);
  PnlEasy->setObjectName("PnlEasy");
  PnlEasy->setFrameStyle(QFrame::Panel | QFrame::Raised);
  PnlEasy->setFixedHeight(kPanelHeight);
  Label1 = ModeLabel("自動", PnlEasy);
  Label1->setObjectName("Label1");
  Memo1 = new QPlainTextEdit(PnlEasy);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->document()->setDocumentMargin(0);
  Memo1->viewport()->setBackgroundRole(QPalette::Window);
  Memo1->setGeometry(48, 8, 217, 33);

  PnlPro = new QFrame(this);
  PnlPro->setObjectName("PnlPro");
  PnlPro->setFrameStyle(QFrame::Panel | QFrame::Raised);
  PnlPro->setFixedHeight(kPanelHeight);
  PnlPro->setVisible(false);
  Label2 = ModeLabel("手動", PnlPro);
  Label2->setObjectName("Label2");
  ComboBox1 = new QComboBox(PnlPro);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setGeometry(54, 6, 171, ComboBox1->sizeHint().height());
}

void TForm1::BuildList() {
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setColumnCount(kColumnCount);
  QStringList captions;
  for (const ColumnDesign& column : kColumns) {
    captions << Text(column.caption);
  }
  ListView1->setHeaderLabels(captions);
  for (int i = 0; i < kColumnCount; ++i) {
    ListView1->setColumnWidth(i, kColumns[i].width);
  }
  ListView1->header()->setStretchLastSection(false);
  ListView1->header()->setSectionsMovable(false);
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setItemDelegate(new GridLineDelegate(ListView1));

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedHeight(17);
}

void TForm1::BuildStatus() {
  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setFixedHeight(18);
  const int widths[] = {250, 200};
  for (size_t i = 0; i < panels_.size(); ++i) {
    auto* panel = new QLabel(StatusBar1);
    panel->setObjectName(QString("StatusBar1Panel%1").arg(i));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedWidth(widths[i]);
    StatusBar1->addWidget(panel);
    panels_[i] = panel;
  }
}

void TForm1::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  const auto command = [this, bar](const char* name, const char* caption, void (TForm1::*slot)()) {
    QAction* action = bar->addAction(Text(caption));
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  E1 = command("E1", "実行(&E)", &TForm1::E1Click);
  N1 = command("N1", "復元(&B)", &TForm1::N1Click);
  S1 = command("S1", "変更(&C)", &TForm1::S1Click);
  S1->setEnabled(false);
  M1 = command("M1", "モード切替(&M)", &TForm1::M1Click);

  N3 = bar->addMenu(Text("設定(&S)"));
  N3->setObjectName("N3");
  keepupdate = N3->addAction(Text("更新日時を保持する(&K)"));
  keepupdate->setObjectName("keepupdate");
  keepupdate->setCheckable(true);
  keepupdate->setChecked(true);
  connect(keepupdate, &QAction::toggled, this, &TForm1::keepupdateClick);
  AreaSearch = N3->addAction(Text("ヘッダーを範囲検索する(&S)"));
  AreaSearch->setObjectName("AreaSearch");
  AreaSearch->setCheckable(true);
  connect(AreaSearch, &QAction::toggled, this, &TForm1::AreaSearchClick);

  H1 = bar->addMenu(Text("ヘルプ(&H)"));
  H1->setObjectName("H1");
  V1 = H1->addAction(Text("バージョン情報(&V)"));
  V1->setObjectName("V1");
  connect(V1, &QAction::triggered, this, &TForm1::V1Click);
  N2 = H1->addAction(Text("ヘルプ"));
  N2->setObjectName("N2");
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);

  SysMenu = bar->addMenu(Text("ウィンドウ(&W)"));
  SysMenu->setObjectName("SysMenu");
  SysMove = SysMenu->addAction(Text("移動(&M)"));
  SysMove->setObjectName("SysMove");
  connect(SysMove, &QAction::triggered, this, &TForm1::SysMoveClick);
  SysTopLeft = SysMenu->addAction(Text("左上に移動"));
  SysTopLeft->setObjectName("SysTopLeft");
  connect(SysTopLeft, &QAction::triggered, this, &TForm1::SysTopLeftClick);
}

void TForm1::FormCreate() {
  header_search_limit_ = 256;
  resize(kStartWidth, height());
  ComboBox1->setEditText(Text(kAspectPrompt));
  for (const char* line : kEasyLines) {
    Memo1->appendPlainText(Text(line));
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
  AreaSearch->setText(Text(kAreaSearchCaption).arg(header_search_limit_.load()));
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
    ShowMessage(Text(kSettingsNotWritten).arg(QString::fromStdString(options_.settings_path)));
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
    ShowMessage(Text(text::kBusy));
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
  QString help = QDir(options_.program_dir).filePath(Text(kHelpFile));
  if (!QFileInfo(help).isFile()) {
    help = QStandardPaths::locate(QStandardPaths::GenericDataLocation, kInstalledHelp);
  }
  if (help.isEmpty()) {
    const QString beside =
        QDir(options_.program_dir).filePath("../share/" + QString(kInstalledHelp));
    help = QFileInfo(beside).isFile() ? QDir::cleanPath(beside) : QString();
  }
  if (!help.isEmpty()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(help));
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
