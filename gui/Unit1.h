// TForm1, the main window: the list of dropped files, the two input modes, the menu, the status
// bar, and the settings read at start and written at exit.
//
// Everything here runs on the user-interface thread. The busy flag, the abort flag, the header
// search limit and the two switches are atomics so that work running on another thread may
// read them.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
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
  };

  // Item data role under which each row keeps its identity, a number no other row of this
  // window has had (a quint64), so work can find its row again after others were removed.
  static constexpr int kRowIdRole = Qt::UserRole;

  // Builds the window and runs FormCreate, then creates the about box and the result window.
  explicit TForm1(Options options, QWidget* parent = nullptr);
  // Runs FormDestroy, which writes the settings file.
  ~TForm1() override;

  // Every message box of the main window goes through here. With a sink set, the sink gets the
  // text and nothing is shown.
  void ShowMessage(const QString& text);
  void SetMessageSink(std::function<void(const QString& text)> sink);

  // Panels 0 and 1 of StatusBar1.
  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;

  bool Busy() const { return busy_.load(); }
  void SetBusy(bool busy) { busy_.store(busy); }
  bool AbortRequested() const { return abort_requested_.load(); }
  void SetAbortRequested(bool abort) { abort_requested_.store(abort); }
  int32_t HeaderSearchLimit() const { return header_search_limit_.load(); }
  bool KeepUpdateTime() const { return keep_update_time_.load(); }
  bool AreaSearchOn() const { return area_search_.load(); }

  // Adds a row at the end of ListView1 with the texts in column order and a new identity.
  QTreeWidgetItem* AddRow(const QStringList& texts);

  // The forms' controls, named as in the form design.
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

public slots:
  // Takes in the files in the given order: each opened, analysed and listed before the next.
  void WMDropFiles(const QStringList& paths);

  void E1Click();
  void N1Click();
  void S1Click();
  void M1Click();
  void keepupdateClick(bool checked);
  void AreaSearchClick(bool checked);
  void V1Click();
  void N2Click();
  void SysMoveClick();
  void SysTopLeftClick();

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void BuildPanels();
  void BuildList();
  void BuildStatus();
  void BuildMenu();
  void FormCreate();
  void FormDestroy();
  void CenterOnScreen();

  Options options_;
  std::function<void(const QString&)> message_sink_;
  std::array<QLabel*, 2> panels_{};
  quint64 next_row_id_ = 1;

  std::atomic<bool> busy_{false};
  std::atomic<bool> abort_requested_{false};
  std::atomic<int32_t> header_search_limit_{256};
  std::atomic<bool> keep_update_time_{true};
  std::atomic<bool> area_search_{false};
};

}  // namespace quadrel::gui
