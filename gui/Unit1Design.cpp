// TForm1's form: the controls, their design geometry and the menu. Each control is created at
// the place and size of the form design; FitToText then grows those whose text does not fit at
// the font in use (a Linux desktop's Japanese fonts run wider than the design's), never below
// the design size.
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/WindowTexts.h"
#include "core/mpeg/CodeTables.h"
#include "gui/FormFont.h"
#include "gui/Translation.h"
#include "gui/Unit1.h"

namespace quadrel::gui {
namespace {

// Height of all that lies below the menu bar, status bar included. BuildForm adds the menu bar's
// own height hint, so a taller menu font makes the window taller and takes nothing from the list.
constexpr int kDesignClientHeight = 341;
constexpr int kPanelHeight = 49;
constexpr int kPanelMargin = 8;  // between a panel's controls and its lower edge

// Grid lines between the cells of the list, as a report view draws them.
class GridLineDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The cell is painted first so that the lines stay visible over a selected row's background.
  // Only the right and lower edges are drawn; the left and upper ones come from the neighbouring
  // cells. The painter goes on to other cells, hence save and restore around the pen change.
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

// A raised panel of one input mode, the mode's name in large type at its left.
struct ModePanel {
  QFrame* panel;
  QLabel* label;
};
// The label is a child of the panel, so its position counts from the panel's corner and it is
// deleted with it. The font has to be set before adjustSize, which measures the caption in it.
ModePanel MakeModePanel(QWidget* parent, const char* name, const char* label_name,
                        const QString& caption) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setFixedHeight(kPanelHeight);
  auto* label = new QLabel(caption, panel);
  label->setObjectName(label_name);
  label->setFont(FormFont(16));
  // A label does not normally paint its own background; without this the white Window colour set
  // below would not show.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  label->setPalette(palette);
  label->move(8, 12);
  label->adjustSize();
  return {panel, label};
}

}  // namespace

// The order matters. The form's font comes first because the child controls inherit it and
// FitToText measures with it. The controls must exist before the layout takes them, and the menu
// must be filled before its height hint is read. Adding the controls to the layout makes them
// children of `client`.
void TForm1::BuildForm() {
  setObjectName("Form1");
  setWindowTitle(app::text::kProgramName);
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
  // Stretch 1 gives the list all the spare height; the panels and the progress bar have fixed
  // heights.
  layout->addWidget(ListView1, 1);
  layout->addWidget(ProgressBar1);
  setCentralWidget(client);
  resize(width(), menuBar()->sizeHint().height() + kDesignClientHeight);
  FitToText();
}

// Builds both mode panels, which sit one above the other in the layout. A hidden widget takes no
// room there, so hiding PnlPro leaves PnlEasy alone at the top until View::ShowMode swaps them.
void TForm1::BuildPanels() {
  const ModePanel automatic = MakeModePanel(this, "PnlEasy", "Label1", Tr(app::text::kAutomatic));
  PnlEasy = automatic.panel;
  Label1 = automatic.label;
  Memo1 = new QPlainTextEdit(PnlEasy);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // With no scroll bars, wrapping or document margin, text beyond the control's edge would simply
  // be cut off, so FitToText has to make the control as large as the text.
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->document()->setDocumentMargin(0);
  // Shows the text on the panel's colour instead of the white of an edit field.
  Memo1->viewport()->setBackgroundRole(QPalette::Window);
  Memo1->setGeometry(48, 8, 217, 33);

  const ModePanel manual = MakeModePanel(this, "PnlPro", "Label2", Tr(app::text::kManual));
  PnlPro = manual.panel;
  Label2 = manual.label;
  PnlPro->setVisible(false);
  ComboBox1 = new QComboBox(PnlPro);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  // Typed text is not added to the list on Enter; the choices remain those that SetTargetChoices
  // put there.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setGeometry(54, 6, 171, ComboBox1->sizeHint().height());
}

void TForm1::BuildList() {
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  ListView1->setColumnCount(app::kColumnCount);
  QStringList captions;
  for (const app::text::ColumnDesign& column : app::text::kColumns) {
    captions << Tr(column.caption);
  }
  ListView1->setHeaderLabels(captions);
  // Captions and widths come from the same table, so kColumns needs an entry for each of the
  // kColumnCount columns.
  for (int i = 0; i < app::kColumnCount; ++i) {
    ListView1->setColumnWidth(i, app::text::kColumns[static_cast<size_t>(i)].width);
  }
  // Otherwise Qt would stretch the last column to the window's edge and override its design width.
  ListView1->header()->setStretchLastSection(false);
  ListView1->header()->setSectionsMovable(false);
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  // Lets the view measure one row and use that height for the others, which matters in a long
  // list. It holds only while the rows are equally high.
  ListView1->setUniformRowHeights(true);
  // Ctrl and Shift select several rows, which the Delete key then removes together.
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view does not take ownership of a delegate; naming ListView1 as parent is what gets it
  // deleted.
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
  // `widths` is read in step with panels_, so a further panel needs a further width here.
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
  // A command of the menu bar or of a menu, with its handler.
  const auto command = [this](auto* parent, const char* name, const QString& caption,
                              void (TForm1::*slot)()) {
    // `parent` is generic because the menu bar and a menu both offer addAction without sharing it
    // through a common menu class.
    QAction* action = parent->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  // A switch of a menu: its handler hears the user's changes, not the design state.
  const auto option = [this](QMenu* menu, const char* name, const QString& caption, bool checked,
                             void (TForm1::*slot)(bool)) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(true);
    // Set before the connection: toggled is also emitted for changes made by code, so keepupdate,
    // which starts checked, would otherwise call its handler while the form is still being built.
    // The handler therefore does not learn the starting value from here.
    action->setChecked(checked);
    connect(action, &QAction::toggled, this, slot);
    return action;
  };
  const auto menu = [bar](const char* name, const QString& caption) {
    QMenu* item = bar->addMenu(caption);
    item->setObjectName(name);
    return item;
  };

  E1 = command(bar, "E1", Tr(app::text::kExecuteItem), &TForm1::E1Click);
  N1 = command(bar, "N1", Tr(app::text::kRestoreItem), &TForm1::N1Click);
  S1 = command(bar, "S1", Tr(app::text::kChangeItem), &TForm1::S1Click);
  // Manual change belongs to manual mode, and the form starts in automatic; View::ShowMode enables
  // the item.
  S1->setEnabled(false);
  M1 = command(bar, "M1", Tr(app::text::kModeItem), &TForm1::M1Click);

  N3 = menu("N3", Tr(app::text::kSettingsMenu));
  keepupdate =
      option(N3, "keepupdate", Tr(app::text::kKeepUpdateItem), true, &TForm1::keepupdateClick);
  AreaSearch =
      option(N3, "AreaSearch", Tr(app::text::kAreaSearchItem), false, &TForm1::AreaSearchClick);

  H1 = menu("H1", Tr(app::text::kHelpMenu));
  V1 = command(H1, "V1", Tr(app::text::kVersionItem), &TForm1::V1Click);
  N2 = command(H1, "N2", Tr(app::text::kHelpItem), &TForm1::N2Click);

  SysMenu = menu("SysMenu", Tr(app::text::kWindowMenu));
  SysMove = command(SysMenu, "SysMove", Tr(app::text::kMoveItem), &TForm1::SysMoveClick);
  SysTopLeft =
      command(SysMenu, "SysTopLeft", Tr(app::text::kTopLeftItem), &TForm1::SysTopLeftClick);
}

// Needs the final fonts and the translated texts. Sizes go through std::max with the present size,
// so nothing shrinks below the design.
void TForm1::FitToText() {
  // Memo1: every line of the automatic mode's description.
  const QFontMetrics memo_metrics(Memo1->font());
  int memo_width = 0;
  for (const app::Message& line : app::text::kEasyLines) {
    memo_width = std::max(memo_width, memo_metrics.horizontalAdvance(Tr(line)));
  }
  const int frame = 2 * Memo1->frameWidth();
  // One line spacing for each text line. If the lines came to 40 pixels, Memo1 would grow from 33
  // to 40 and its panel from 49 to 8 + 40 + 8 = 56.
  const int memo_height =
      static_cast<int>(app::text::kEasyLines.size()) * memo_metrics.lineSpacing() + frame;
  Memo1->resize(std::max(Memo1->width(), memo_width + frame + 2),
                std::max(Memo1->height(), memo_height));

  // ComboBox1: the prompt and every aspect name it may offer, with the box's arrow and frame.
  const QFontMetrics combo_metrics(ComboBox1->font());
  int text_width = combo_metrics.horizontalAdvance(Tr(app::text::kAspectPrompt));
  for (const int32_t version : {1, 2}) {
    for (const char* name : AspectNameTable(version)) {
      text_width = std::max(text_width, combo_metrics.horizontalAdvance(QString::fromUtf8(name)));
    }
  }
  QStyleOptionComboBox option;
  option.initFrom(ComboBox1);
  // initFrom copies only the general widget state, so the editable look, which can change the
  // space the style adds around the text, has to be set by hand.
  option.editable = true;
  const QSize combo = ComboBox1->style()->sizeFromContents(
      QStyle::CT_ComboBox, &option, QSize(text_width, combo_metrics.height()), ComboBox1);
  ComboBox1->resize(std::max(ComboBox1->width(), combo.width()), ComboBox1->height());

  // The panels keep their design height unless a control has grown past it.
  PnlEasy->setFixedHeight(std::max(kPanelHeight, Memo1->geometry().bottom() + 1 + kPanelMargin));
  // QRect::bottom() is top + height - 1, hence the + 1. At the design size Memo1 gives 40 + 1 + 8
  // = 49, exactly kPanelHeight. ComboBox1 starts at 6, so it fits up to a height of 35; at 36 the
  // panel becomes 50.
  PnlPro->setFixedHeight(std::max(kPanelHeight, ComboBox1->geometry().bottom() + 1 + kPanelMargin));
}

}  // namespace quadrel::gui
