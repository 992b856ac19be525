// The texts the window program shows for a run: row statuses of execute and restore, the status
// panel texts, and the progress of a restore. Qt-free; UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/undo/Restore.h"

namespace quadrel::gui {

struct RowOutcome;

namespace text {
// Message boxes.
inline constexpr const char* kBusy = "処理中です";
inline constexpr const char* kSelectOneRow = "手動変更は、選択ファイルを一つにしてください";
inline constexpr const char* kNothingSelected = "選択状態にありません";
inline constexpr const char* kEscape = "ESC...中断します";

// Panel 0 during and after execute.
inline constexpr const char* kBeforeRun = "Quadrel実行前";
inline constexpr const char* kJustBefore = "Quadrel直前";
inline constexpr const char* kRewriteFinished = "アスペクト書き換え終了";
inline constexpr const char* kStreamIdError = "ストリームIDが見つかりません(pos:%#llx %#x %#x %#x)";

// Row statuses of execute.
inline constexpr const char* kCannotOpenForReading = "ファイルをオープンできません(R)";
inline constexpr const char* kConvertedBackupCreated = "変換済(iniファイル作成)";
inline constexpr const char* kConverted = "変換済";
inline constexpr const char* kAborted = "ユーザーによる中断終了";
inline constexpr const char* kInvalidTarget = "変換先アスペクトが不正です";
inline constexpr const char* kOpenError = "ファイルオープンエラー(R/W)";
inline constexpr const char* kReadBuffer = "バッファ確保エラー(1)";
inline constexpr const char* kNoStartCode = "ストリームIDが見つかりません(%#llx)";
inline constexpr const char* kSideName = "iniファイル名生成エラー";
inline constexpr const char* kSideCreate = "iniファイル生成エラー(W)";
inline constexpr const char* kWriteFailed = "アスペクト情報の書き換えに失敗しました";
inline constexpr const char* kSearchLimit = "ストリームスキップが指定を越えました(%#llx)";
inline constexpr const char* kSequenceHeaderMissing = "シーケンスヘッダーが見つかりません";
inline constexpr const char* kErrorEnd = "エラー終了(%d)";
// The planned target after a manual change: the chosen name, then this.
inline constexpr const char* kWillConvertTo = "に変換します";

// Row statuses and panel texts of restore.
inline constexpr const char* kCannotOpenForWriting = "ファイルをオープンできません(R/W)";
inline constexpr const char* kNoBackupFile = "復元ファイルがありません";
inline constexpr const char* kInvalidBackupFile = "復元ファイルが不正です";
inline constexpr const char* kRestoring = "復元中";
inline constexpr const char* kRestored = "復元済";
inline constexpr const char* kRestoreFailed = "復元に失敗しました";
inline constexpr const char* kRestoringPercent = "復元中(%u%%)";
inline constexpr const char* kRestoreTimeMinutes = "経過時間 %u:%.2u 概算残り時間 約%u分";
inline constexpr const char* kRestoreTimeSeconds = "経過時間 %u:%.2u 概算残り時間 %.2u秒";

// A disc row's file that failed, converted or restored: the file's name, then what happened.
inline constexpr const char* kDiscFileFailed = "%s: %s";
}  // namespace text

// The row status for what execute did with a row.
std::string ConvertStatusText(const RowOutcome& outcome);

// The row status for an engine result that was not a stop: "変換済(iniファイル作成)" for 0,
// "変換済" for 1, the failure texts for negative codes (the two with "%#x" show `fail_position`),
// and "エラー終了(N)" for any code without a text of its own.
std::string EngineResultText(int32_t rc, uint64_t fail_position);

// Panel 0 when the engine finds no start code where it expects one.
std::string StreamIdErrorText(uint64_t position, const uint8_t bytes[3]);

// The row status after a restore.
std::string RestoreStatusText(RestoreStatus status);

// What a restore shows before writing line `line` (1 to line_count - 1) of a backup file.
struct RestoreProgress {
  uint32_t percent = 0;                  // line * 100 / line_count, truncated
  std::string status_text;               // panel 0: "復元中(N%)"
  std::optional<std::string> time_text;  // panel 1; none at 1 percent or less (left as it is)
};

// `elapsed_seconds` counts from the start of the whole run, not of this row. The remaining time
// is (100 - percent) / percent * elapsed, truncated; with whole minutes left the text names
// remaining minutes + 1, otherwise the seconds left.
RestoreProgress MakeRestoreProgress(uint64_t line, uint64_t line_count, uint32_t elapsed_seconds);

}  // namespace quadrel::gui
