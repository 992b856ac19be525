// TForm1, the main window: a view of the window model (app/WindowModel.h) in Qt Widgets. It shows
// the list of dropped files, the two input modes, the menu and the status bar, and hands the
// user's commands to the model, which does the work: execute, restore, the manual change, the
// Delete and Escape keys, and the settings read at start and written at exit.
//
// Unit1Design.cpp builds the form (BuildForm); Unit1.cpp holds its life (FormCreate,
// FormDestroy), drops and the menu's commands; Unit1Edit.cpp the manual change and the keys;
// Unit1View.cpp what the model asks of the window. The controls are the form's own: others find
// them by their object names, which are the names of the form design (ListView1, E1, ...).
//
// Everything here runs on the user-interface thread; the model's runs hand their rows to a worker
// thread and come back through queued calls on this window.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/WindowModel.h"
#include "gui/ListRows.h"

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace quadrel::gui {

class TAboutBox;
class TForm2;

class TForm1 : public QMainWindow {
  Q_OBJECT

public:
  struct Options {
    std::string settings_path;  // full path of "quadrel.ini"
    QString program_dir;        // where the help file "quadrel.chm" is looked for
    // Waits between open attempts of a dropped file; empty: sleep the given milliseconds.
    std::function<void(uint32_t ms)> open_wait;
    // Called on the worker thread at each matched header of a conversion, with the video's path,
    // before the header's byte changes. For tests: holds a run at a known point.
    std::function<void(const std::string& path)> on_match;
  };

  // Item data roles of ListView1's rows: the identity (a quint64), and an H.264 or HEVC row's
  // picture size (QSize).
  static constexpr int kRowIdRole = ListRows::kRowIdRole;
  static constexpr int kPictureSizeRole = ListRows::kPictureSizeRole;

  // Builds the window and runs FormCreate, then creates the about box and the result window.
  explicit TForm1(Options options, QWidget* parent = nullptr);
  // Stops a run (a conversion at the engine's next step; a restore after its current file), then
  // runs FormDestroy, which writes the settings file.
  ~TForm1() override;

  // Every message box of the main window goes through here. With a sink set, the sink gets the
  // text and nothing is shown.
  void ShowMessage(const QString& text);
  void SetMessageSink(std::function<void(const QString& text)> sink);

  // The result window is shown modally at the end of every execute and restore, through here.
  // With a sink set, the sink runs in its place (and may press the window's button).
  void ShowResultWindow();
  void SetResultWindowSink(std::function<void()> sink);

  // Panels 0 and 1 of StatusBar1.
  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;

  bool Busy() const { return model_->Busy(); }
  void SetBusy(bool busy) { model_->SetBusy(busy); }
  bool AbortRequested() const { return model_->AbortRequested(); }
  void SetAbortRequested(bool abort) { model_->SetAbortRequested(abort); }
  int32_t HeaderSearchLimit() const { return model_->HeaderSearchLimit(); }
  bool KeepUpdateTime() const { return model_->KeepUpdateTime(); }
  bool AreaSearchOn() const { return model_->AreaSearchOn(); }

  // Adds a row at the end of ListView1 with the texts in column order and a new identity.
  QTreeWidgetItem* AddRow(const QStringList& texts);

  // Empties ListView1 (the result window's button).
  void ClearList();

public slots:
  // Takes in the files in the given order: each opened, analysed and listed before the next.
  void WMDropFiles(const QStringList& paths);

  // Execute: converts every row in list order, rows added during the run included.
  void E1Click();
  // Restore: puts back the former aspect codes of every row's video from its backup file.
  void N1Click();
  // Manual change: offers the aspect names of the one selected row's version.
  void S1Click();
  // The user chose or typed a name in ComboBox1: it becomes the first selected row's target.
  void ComboBox1Change();
  // Delete removes the selected rows; Escape asks a running conversion to stop. Sees every key
  // of the window before the control it is meant for, which still gets it afterwards.
  void FormKeyDown(int key);
  // M1Click, V1Click and N2Click keep the names of their menu items in the form design (M1 the
  // mode switch, V1 the version information, N2 the help), the object names the items are found by.
  void M1Click();
  void keepupdateClick(bool checked);
  void AreaSearchClick(bool checked);
  void V1Click();
  void N2Click();
  void SysMoveClick();
  void SysTopLeftClick();

signals:
  // A run of execute or restore has ended, its result window shown and closed.
  void RunFinished();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  // What the model asks of the window (Unit1View.cpp).
  class View;
  friend class View;

  // Unit1Design.cpp: creates the controls with their design geometry, each grown where its text
  // at the font in use would not fit.
  void BuildForm();
  void BuildPanels();
  void BuildList();
  void BuildStatus();
  void BuildMenu();
  void FitToText();

  // The form's controls, named as in the form design (also their object names).
  QFrame* PnlEasy = nullptr;
  QLabel* Label1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QFrame* PnlPro = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QTreeWidget* ListView1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QAction* E1 = nullptr;
  QAction* N1 = nullptr;
  QAction* S1 = nullptr;
  QAction* M1 = nullptr;
  QMenu* N3 = nullptr;
  QAction* keepupdate = nullptr;
  QAction* AreaSearch = nullptr;
  QMenu* H1 = nullptr;
  QAction* V1 = nullptr;
  QAction* N2 = nullptr;
  // Stand-ins for the two commands of a system menu, which window managers do not let programs
  // extend: start the interactive move, and move to the top left.
  QMenu* SysMenu = nullptr;
  QAction* SysMove = nullptr;
  QAction* SysTopLeft = nullptr;

  TAboutBox* AboutBox = nullptr;
  TForm2* Form2 = nullptr;

  void FormCreate();
  void FormDestroy();
  void CenterOnScreen();

  Options options_;
  std::function<void(const QString&)> message_sink_;
  std::function<void()> result_window_sink_;
  std::array<QLabel*, 2> panels_{};

  // The key event the window saw last and the widget it went to, so that the same event handed
  // on to that widget's parent is not taken a second time.
  const QEvent* key_event_ = nullptr;
  int key_code_ = 0;
  QPointer<QWidget> key_receiver_;

  // The model and what it reaches the window through; the model last, so it is gone first.
  std::unique_ptr<View> view_;
  std::unique_ptr<ListRows> rows_;
  std::unique_ptr<app::WindowModel> model_;
};

}  // namespace quadrel::gui
