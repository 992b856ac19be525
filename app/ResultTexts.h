// The texts the window program shows for a run: row statuses of execute and restore, the status
// panel texts, and the progress of a restore, in the user's language. Toolkit-free; UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/Message.h"
#include "core/ProgressText.h"
#include "core/media/Codec.h"
#include "core/undo/Restore.h"

namespace quadrel::app {

struct RowOutcome;

namespace text {
// Message boxes.
inline constexpr Message kBusy = QUADREL_MESSAGE("ResultTexts", "処理中です");
inline constexpr Message kSelectOneRow =
    QUADREL_MESSAGE("ResultTexts", "手動変更は、選択ファイルを一つにしてください");
inline constexpr Message kNothingSelected = QUADREL_MESSAGE("ResultTexts", "選択状態にありません");
inline constexpr Message kEscape = QUADREL_MESSAGE("ResultTexts", "ESC...中断します");

// Panel 0 during and after execute.
inline constexpr Message kBeforeRun = QUADREL_MESSAGE("ResultTexts", "Quadrel実行前");
inline constexpr Message kJustBefore = QUADREL_MESSAGE("ResultTexts", "Quadrel直前");
inline constexpr Message kRewriteFinished =
    QUADREL_MESSAGE("ResultTexts", "アスペクト書き換え終了");
inline constexpr Message kStreamIdError =
    QUADREL_MESSAGE("ResultTexts", "ストリームIDが見つかりません(pos:%#llx %#x %#x %#x)");

// Row statuses of execute.
inline constexpr Message kCannotOpenForReading =
    QUADREL_MESSAGE("ResultTexts", "ファイルをオープンできません(R)");
inline constexpr Message kConvertedBackupCreated =
    QUADREL_MESSAGE("ResultTexts", "変換済(iniファイル作成)");
inline constexpr Message kConverted = QUADREL_MESSAGE("ResultTexts", "変換済");
// Lines added to the backup file found there (of a conversion cut short before).
inline constexpr Message kConvertedBackupAppended =
    QUADREL_MESSAGE("ResultTexts", "変換済(iniファイル追記)");
inline constexpr Message kAborted = QUADREL_MESSAGE("ResultTexts", "ユーザーによる中断終了");
inline constexpr Message kInvalidTarget =
    QUADREL_MESSAGE("ResultTexts", "変換先アスペクトが不正です");
inline constexpr Message kOpenError = QUADREL_MESSAGE("ResultTexts", "ファイルオープンエラー(R/W)");
inline constexpr Message kReadBuffer = QUADREL_MESSAGE("ResultTexts", "バッファ確保エラー(1)");
inline constexpr Message kNoStartCode =
    QUADREL_MESSAGE("ResultTexts", "ストリームIDが見つかりません(%#llx)");
inline constexpr Message kSideName = QUADREL_MESSAGE("ResultTexts", "iniファイル名生成エラー");
inline constexpr Message kSideCreate = QUADREL_MESSAGE("ResultTexts", "iniファイル生成エラー(W)");
inline constexpr Message kWriteFailed =
    QUADREL_MESSAGE("ResultTexts", "アスペクト情報の書き換えに失敗しました");
inline constexpr Message kSearchLimit =
    QUADREL_MESSAGE("ResultTexts", "ストリームスキップが指定を越えました(%#llx)");
inline constexpr Message kSequenceHeaderMissing =
    QUADREL_MESSAGE("ResultTexts", "シーケンスヘッダーが見つかりません");
inline constexpr Message kErrorEnd = QUADREL_MESSAGE("ResultTexts", "エラー終了(%d)");
// A file of the backup file's name that is not the converted file's record; the backup file.
inline constexpr Message kBackupUnreadable =
    QUADREL_MESSAGE("ResultTexts", "iniファイルを読めないため変換しません:%s");
inline constexpr Message kNotABackupFile =
    QUADREL_MESSAGE("ResultTexts", "iniファイルが復元ファイルの形式ではないため変換しません:%s");
inline constexpr Message kBackupOtherVideo =
    QUADREL_MESSAGE("ResultTexts", "iniファイルがこのファイルの記録ではないため変換しません:%s");
// H.264, HEVC: the first SPS cannot take the target in place (nothing was changed; the codec's
// name, "H.264" or "HEVC"); and the SPS a conversion left as they were, after its result.
inline constexpr Message kSpsNoAspectInfo = QUADREL_MESSAGE(
    "ResultTexts", "%sのシーケンスパラメータセットにアスペクト情報がないため変換できません");
inline constexpr Message kSpsExtendedSar = QUADREL_MESSAGE(
    "ResultTexts", "Extended_SAR(255)のシーケンスパラメータセットは、その場では変換できません");
inline constexpr Message kSpsEmulationPrevention = QUADREL_MESSAGE(
    "ResultTexts", "エミュレーション防止バイトが変わるため、その場では変換できません");
inline constexpr Message kDamagedStructure =
    QUADREL_MESSAGE("ResultTexts", "コンテナの構造が壊れています");
inline constexpr Message kNoContainerRoom =
    QUADREL_MESSAGE("ResultTexts", "コンテナに新しいアスペクトを書く場所がありません");
inline constexpr Message kSpsLeft =
    QUADREL_MESSAGE("ResultTexts", "(変換できないシーケンスパラメータセット%llu個はそのままです)");
// The planned target after a manual change, with the chosen name.
inline constexpr Message kWillConvertTo = QUADREL_MESSAGE("ResultTexts", "%sに変換します");

// Row statuses and panel texts of restore.
inline constexpr Message kCannotOpenForWriting =
    QUADREL_MESSAGE("ResultTexts", "ファイルをオープンできません(R/W)");
inline constexpr Message kNoBackupFile = QUADREL_MESSAGE("ResultTexts", "復元ファイルがありません");
inline constexpr Message kInvalidBackupFile =
    QUADREL_MESSAGE("ResultTexts", "復元ファイルが不正です");
inline constexpr Message kRestoring = QUADREL_MESSAGE("ResultTexts", "復元中");
inline constexpr Message kRestored = QUADREL_MESSAGE("ResultTexts", "復元済");
inline constexpr Message kRestoreFailed = QUADREL_MESSAGE("ResultTexts", "復元に失敗しました");
inline constexpr Message kRestoringPercent = QUADREL_MESSAGE("ResultTexts", "復元中(%u%%)");
inline constexpr Message kRestoreTimeMinutes =
    QUADREL_MESSAGE("ResultTexts", "経過時間 %u:%.2u 概算残り時間 約%u分");
inline constexpr Message kRestoreTimeSeconds =
    QUADREL_MESSAGE("ResultTexts", "経過時間 %u:%.2u 概算残り時間 %.2u秒");

// Panels 0 and 1 at each matched header of execute (the engine formats them): the percent done,
// then the elapsed and remaining time, the latter in minutes or in seconds.
inline constexpr Message kProgressStatus = QUADREL_MESSAGE("ResultTexts", "処理中(%d%%)");
inline constexpr Message kProgressTimeMinutes =
    QUADREL_MESSAGE("ResultTexts", "経過/残り時間 %d:%.2d/約%d分");
inline constexpr Message kProgressTimeSeconds =
    QUADREL_MESSAGE("ResultTexts", "経過/残り時間 %d:%.2d/約%d秒");

// A disc row's file that failed, converted or restored: the file's name, then what happened.
inline constexpr const char* kDiscFileFailed = "%s: %s";
}  // namespace text

// The row status for what execute did with a row.
std::string ConvertStatusText(const RowOutcome& outcome);

// The row status for an engine result that was not a stop: "変換済(iniファイル作成)" for 0,
// "変換済" for 1, "変換済(iniファイル追記)" for 2, the failure texts for negative codes (the two
// with "%#x" show `fail_position`, a refused backup file's name is `backup_path`), and
// "エラー終了(N)" for any code without a text of its own. `codec` names the video whose first
// SPS cannot take the target (ConversionJob::codec).
std::string EngineResultText(int32_t rc, uint64_t fail_position, CodecId codec = CodecId::kNone,
                             const std::string& backup_path = {});

// The words of the engine's progress texts (panels 0 and 1 during execute).
ProgressWords EngineProgressWords();

// The status of a row whose target the user chose by hand: "NAMEに変換します".
std::string ManualTargetText(const std::string& name);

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

}  // namespace quadrel::app
