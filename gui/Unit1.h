// TForm1, the main window: the list of dropped files, the two input modes, the menu, the status
// bar, and the settings read at start and written at exit; execute, restore, the manual change
// and the Delete and Escape keys.
//
// Unit1Design.cpp builds the form (BuildForm); Unit1.cpp holds its life (FormCreate,
// FormDestroy), drops and the menu's smaller commands; Unit1Run.cpp execute and restore;
// Unit1Edit.cpp the manual change and the keys. The controls are the form's own: others find
// them by their object names, which are the names of the form design (ListView1, E1, ...).
//
// Everything here runs on the user-interface thread. Execute and restore hand one row at a time
// to a worker thread and go on with the next row when its result comes back, so the window stays
// responsive and the list may change during a run: rows are found again by their identity. The
// busy flag, the abort flag, the header search limit and the two switches are atomics so that
// the worker may read them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
struct ProgressUpdate;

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

  // Item data role under which each row keeps its identity, a number no other row of this
  // window has had (a quint64), so work can find its row again after others were removed.
  static constexpr int kRowIdRole = Qt::UserRole;
  // H.264 and HEVC rows: the picture's cropped size (QSize), for the names of the manual targets.
  static constexpr int kPictureSizeRole = Qt::UserRole + 1;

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

  bool Busy() const { return busy_.load(); }
  void SetBusy(bool busy) { busy_.store(busy); }
  bool AbortRequested() const { return abort_requested_.load(); }
  void SetAbortRequested(bool abort) { abort_requested_.store(abort); }
  int32_t HeaderSearchLimit() const { return header_search_limit_.load(); }
  bool KeepUpdateTime() const { return keep_update_time_.load(); }
  bool AreaSearchOn() const { return area_search_.load(); }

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
  // Manual change: offers the sixteen aspect names of the one selected row's MPEG version.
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
  // Texts FormCreate puts into the controls, in the user's language (tr); the form is built wide
  // enough to show them.
  static constexpr const char* kAspectPrompt = QT_TR_NOOP("アスペクト比を選択してください");
  static constexpr std::array<const char*, 2> kEasyLines = {
      QT_TR_NOOP("MPEG-1 VideoCD 4:3に変換"), QT_TR_NOOP("MPEG-2: 4:3<->16:9を自動で決めます。")};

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

  // A run of execute or restore, from its start to its result window.
  enum class RunKind { kConvert, kRestore };
  struct Run {
    // Sets the busy flag; it is 0 again however the run ends.
    Run(std::atomic<bool>& busy_flag, RunKind run_kind, quint64 run_serial);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    std::atomic<bool>& busy;
    const RunKind kind;
    const quint64 serial;     // tells this run's results from those of an earlier one
    QSet<quint64> taken;      // identities of the rows this run has taken up
    uint32_t start_tick = 0;  // restore: the run's start, for the time estimates
  };
  void StartRun(RunKind kind);
  void ContinueRun();
  void NextRow();
  void StartConvertRow(QTreeWidgetItem* item);
  void StartRestoreRow(QTreeWidgetItem* item);
  // Results of the worker; those of a run that has ended are dropped.
  void RowStarted(quint64 serial, quint64 row_id, const QString& status);
  void RowFinished(quint64 serial, quint64 row_id, const QString& file_name, const QString& status);
  void PostRowFinished(quint64 serial, quint64 row_id, const QString& file_name,
                       const QString& status);
  void ApplyProgress(const ProgressUpdate& update);
  void FinishRun();
  void AppendResult(const QString& file_name, const QString& status);
  QTreeWidgetItem* FindRow(quint64 row_id) const;
  QTreeWidgetItem* NextUntakenRow() const;
  // The selected rows in list order.
  QList<QTreeWidgetItem*> SelectedRows() const;

  Options options_;
  std::function<void(const QString&)> message_sink_;
  std::function<void()> result_window_sink_;
  std::array<QLabel*, 2> panels_{};
  quint64 next_row_id_ = 1;

  std::atomic<bool> busy_{false};
  std::atomic<bool> abort_requested_{false};
  std::atomic<int32_t> header_search_limit_{256};
  std::atomic<bool> keep_update_time_{true};
  std::atomic<bool> area_search_{false};

  std::unique_ptr<Run> run_;
  quint64 next_run_serial_ = 1;
  // The key event the window saw last and the widget it went to, so that the same event handed
  // on to that widget's parent is not taken a second time.
  const QEvent* key_event_ = nullptr;
  int key_code_ = 0;
  QPointer<QWidget> key_receiver_;
  // One worker thread: a run hands it one row at a time. Declared last, so it is gone first.
  QThreadPool worker_;
};

}  // namespace quadrel::gui
