// The captions of the window programs' forms, the same in every view: the main window (its
// menu, panels and columns), the result window and the about box. Menu captions carry their
// mnemonic after "&", as both toolkits read it.
#pragma once

#include <array>

#include "app/FileIntake.h"
#include "app/Message.h"

namespace quadrel::app::text {

// The main window.
inline constexpr const char* kProgramName = "Quadrel";
inline constexpr Message kAutomatic = QUADREL_MESSAGE("MainWindow", "自動");
inline constexpr Message kManual = QUADREL_MESSAGE("MainWindow", "手動");
inline constexpr Message kAspectPrompt =
    QUADREL_MESSAGE("MainWindow", "アスペクト比を選択してください");
// The two lines of the automatic mode's panel.
inline constexpr std::array<Message, 2> kEasyLines = {
    QUADREL_MESSAGE("MainWindow", "MPEG-1 VideoCD 4:3に変換"),
    QUADREL_MESSAGE("MainWindow", "MPEG-2: 4:3<->16:9を自動で決めます。")};
// The settings file could not be written at exit: its path.
inline constexpr Message kCannotWriteSettings = QUADREL_MESSAGE("MainWindow", "%sに書き込めません");

// The menu.
inline constexpr Message kExecuteItem = QUADREL_MESSAGE("MainWindow", "実行(&E)");
inline constexpr Message kRestoreItem = QUADREL_MESSAGE("MainWindow", "復元(&B)");
inline constexpr Message kChangeItem = QUADREL_MESSAGE("MainWindow", "変更(&C)");
inline constexpr Message kModeItem = QUADREL_MESSAGE("MainWindow", "モード切替(&M)");
inline constexpr Message kSettingsMenu = QUADREL_MESSAGE("MainWindow", "設定(&S)");
inline constexpr Message kKeepUpdateItem = QUADREL_MESSAGE("MainWindow", "更新日時を保持する(&K)");
inline constexpr Message kAreaSearchItem =
    QUADREL_MESSAGE("MainWindow", "ヘッダーを範囲検索する(&S)");
// The same with the header search limit, as it reads once the settings are in.
inline constexpr Message kAreaSearchLimitItem =
    QUADREL_MESSAGE("MainWindow", "ヘッダーを範囲検索する(%d)(&S)");
inline constexpr Message kHelpMenu = QUADREL_MESSAGE("MainWindow", "ヘルプ(&H)");
inline constexpr Message kVersionItem = QUADREL_MESSAGE("MainWindow", "バージョン情報(&V)");
inline constexpr Message kHelpItem = QUADREL_MESSAGE("MainWindow", "ヘルプ");
// The two commands of the system menu (a menu of their own where the system menu cannot take
// them).
inline constexpr Message kWindowMenu = QUADREL_MESSAGE("MainWindow", "ウィンドウ(&W)");
inline constexpr Message kMoveItem = QUADREL_MESSAGE("MainWindow", "移動(&M)");
inline constexpr Message kTopLeftItem = QUADREL_MESSAGE("MainWindow", "左上に移動");

// The list's columns in order, with their design widths. "MPEG" and "stream" are no Japanese
// and stay as they are.
struct ColumnDesign {
  Message caption;
  int width;
};
inline constexpr std::array<ColumnDesign, kColumnCount> kColumns = {{
    {QUADREL_MESSAGE("MainWindow", "状況"), 150},
    {QUADREL_MESSAGE("MainWindow", "ファイル名"), 100},
    {QUADREL_MESSAGE("MainWindow", "パス名"), 50},
    {{"MainWindow", "MPEG"}, 40},
    {QUADREL_MESSAGE("MainWindow", "Aspect(元)"), 70},
    {QUADREL_MESSAGE("MainWindow", "Aspect(先)"), 70},
    {QUADREL_MESSAGE("MainWindow", "MPEG情報"), 300},
    {{"MainWindow", "stream"}, 60},
}};

// The result window.
inline constexpr Message kResultCaption = QUADREL_MESSAGE("ResultWindow", "処理結果");
inline constexpr Message kAcknowledge = QUADREL_MESSAGE("ResultWindow", "了解");

// The about box. Its version label is the form design's own, not the programs' version.
inline constexpr Message kAboutCaption = QUADREL_MESSAGE("AboutBox", "バージョン情報");
inline constexpr Message kAboutComments =
    QUADREL_MESSAGE("AboutBox", "MPEGファイルのアスペクト比を書き換えます");
inline constexpr const char* kAboutVersion = "0.94";
inline constexpr const char* kOk = "OK";

}  // namespace quadrel::app::text
