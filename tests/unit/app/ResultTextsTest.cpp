/*
 * Checks the status texts shown for a conversion, a restore and the progress of a restore. An
 * engine code becomes text through EngineResultText; ConvertStatusText gives the text of a whole
 * row, which is that of the engine's code unless the row ended earlier or was stopped. The
 * expected texts are Japanese because no translator is installed here. Numbers inside the texts
 * are checked too: positions in hexadecimal, percentages and remaining times.
 */
#include "app/ResultTexts.h"

#include <gtest/gtest.h>

#include "app/RowJob.h"
#include "core/Engine.h"

namespace quadrel::test {
namespace {

TEST(ResultTexts, EngineResults) {
  struct Case {
    int32_t rc;
    uint64_t fail_position;
    const char* text;
    CodecId codec = CodecId::kNone;  // the video's, for the SPS that cannot take the target
  };
  // The position appears in two of these texts only, in lower-case hexadecimal without leading
  // zeros: 18 becomes 0x12. A code without a text of its own is shown as a number, whether
  // negative or positive. RC_NO_ASPECT_INFO is the one code here whose text changes with the
  // codec.
  const Case cases[] = {
      {RC_BACKUP_CREATED, 0, "変換済(iniファイル作成)"},
      {RC_DONE, 0, "変換済"},
      {RC_OPEN_FAILED, 0, "ファイルオープンエラー(R/W)"},
      {RC_READ_BUFFER, 0, "バッファ確保エラー(1)"},
      {-3, 0, "エラー終了(-3)"},  // a free number, as any code without a text
      {RC_NO_START_CODE, 18, "ストリームIDが見つかりません(0x12)"},
      // The whole 64-bit position.
      {RC_NO_START_CODE, 0x123456789ull, "ストリームIDが見つかりません(0x123456789)"},
      {RC_SIDE_NAME, 0, "iniファイル名生成エラー"},
      {RC_SIDE_CREATE, 0, "iniファイル生成エラー(W)"},
      {RC_WRITE_FAILED, 0, "アスペクト情報の書き換えに失敗しました"},
      {RC_SEARCH_LIMIT, 0x1000000ffull, "ストリームスキップが指定を越えました(0x1000000ff)"},
      {RC_NO_SEQUENCE_HEADER, 0, "シーケンスヘッダーが見つかりません"},
      {RC_NO_ASPECT_INFO, 0,
       "H.264のシーケンスパラメータセットにアスペクト情報がないため変換できません", CodecId::kAvc},
      {RC_NO_ASPECT_INFO, 0,
       "HEVCのシーケンスパラメータセットにアスペクト情報がないため変換できません", CodecId::kHevc},
      {RC_EXTENDED_SAR, 0,
       "Extended_SAR(255)のシーケンスパラメータセットは、その場では変換できません"},
      {RC_EMULATION_PREVENTION, 0,
       "エミュレーション防止バイトが変わるため、その場では変換できません"},
      {RC_TARGET_RANGE, 0, "変換先アスペクトが不正です"},
      {RC_BACKUP_APPENDED, 0, "変換済(iniファイル追記)"},
      {RC_DAMAGED_STRUCTURE, 0, "コンテナの構造が壊れています"},
      {RC_NO_CONTAINER_ROOM, 0, "コンテナに新しいアスペクトを書く場所がありません"},
      {-19, 0, "エラー終了(-19)"},
      {3, 0, "エラー終了(3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    EXPECT_EQ(app::EngineResultText(c.rc, c.fail_position, c.codec), c.text);
  }
  // A refused backup file is named with the reason.
  const std::string ini = "/v/clip.ini";
  // The path is the optional last argument, left out by the table above, and is put unchanged
  // after the colon.
  EXPECT_EQ(app::EngineResultText(RC_BACKUP_UNREADABLE, 0, CodecId::kNone, ini),
            "iniファイルを読めないため変換しません:/v/clip.ini");
  EXPECT_EQ(app::EngineResultText(RC_NOT_A_BACKUP_FILE, 0, CodecId::kNone, ini),
            "iniファイルが復元ファイルの形式ではないため変換しません:/v/clip.ini");
  EXPECT_EQ(app::EngineResultText(RC_BACKUP_OTHER_VIDEO, 0, CodecId::kNone, ini),
            "iniファイルがこのファイルの記録ではないため変換しません:/v/clip.ini");
}

TEST(ResultTexts, RowOutcomes) {
  using Kind = app::RowOutcome::Kind;
  struct Case {
    app::RowOutcome outcome;
    const char* text;
  };
  // An outcome lists its kind, the engine's code, the fail position, whether the row was stopped
  // and, in the last row only, how many parameter sets were left alone. The first three kinds
  // settle the text by themselves, so their code of 0 is not read as a result.
  const Case cases[] = {
      {{Kind::kCannotOpen, 0, 0, false}, "ファイルをオープンできません(R)"},
      {{Kind::kInvalidTarget, 0, 0, false}, "変換先アスペクトが不正です"},
      {{Kind::kAborted, 0, 0, false}, "ユーザーによる中断終了"},
      {{Kind::kEngineResult, RC_BACKUP_CREATED, 0, false}, "変換済(iniファイル作成)"},
      // A stop shows as such whatever the engine answered.
      {{Kind::kEngineResult, RC_BACKUP_CREATED, 0, true}, "ユーザーによる中断終了"},
      {{Kind::kEngineResult, RC_WRITE_FAILED, 0, true}, "ユーザーによる中断終了"},
      {{Kind::kEngineResult, RC_SEARCH_LIMIT, 255, false},
       "ストリームスキップが指定を越えました(0xff)"},
      // H.264 SPS left as they were are counted after the result.
      {{Kind::kEngineResult, RC_DONE, 0, false, 3},
       "変換済(変換できないシーケンスパラメータセット3個はそのままです)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(app::ConvertStatusText(c.outcome), c.text);
  }
  // Each byte is shown in hexadecimal, but a zero byte as a bare 0 without the 0x, as printf's %#x
  // writes it. The bytes 00 00 ba therefore read "0 0 0xba".
  const uint8_t bytes[3] = {0x00, 0x00, 0xba};
  EXPECT_EQ(app::StreamIdErrorText(0x123456789ull, bytes),
            "ストリームIDが見つかりません(pos:0x123456789 0 0 0xba)");
}

// A failed open reads "(R/W)" here, unlike the "(R)" of a row that cannot be opened for
// conversion.
TEST(ResultTexts, RestoreStatuses) {
  EXPECT_EQ(app::RestoreStatusText(RestoreStatus::kRestored), "復元済");
  EXPECT_EQ(app::RestoreStatusText(RestoreStatus::kOpenFailed),
            "ファイルをオープンできません(R/W)");
  EXPECT_EQ(app::RestoreStatusText(RestoreStatus::kNoBackupFile), "復元ファイルがありません");
  EXPECT_EQ(app::RestoreStatusText(RestoreStatus::kInvalidBackup), "復元ファイルが不正です");
  EXPECT_EQ(app::RestoreStatusText(RestoreStatus::kWriteFailed), "復元に失敗しました");
}

TEST(ResultTexts, RestoreProgress) {
  struct Case {
    uint64_t line;
    uint64_t lines;
    uint32_t elapsed;
    uint32_t percent;
    const char* time;  // nullptr: panel 1 left as it is
  };
  const Case cases[] = {
      // The first line counts too: 3 lines show 33 and 66, never 100; 2 lines show 50.
      {1, 3, 0, 33, "経過時間 0:00 概算残り時間 00秒"},
      {2, 3, 0, 66, "経過時間 0:00 概算残り時間 00秒"},
      {1, 2, 30, 50, "経過時間 0:30 概算残り時間 30秒"},
      {1, 100, 5, 1, nullptr},
      // 98 / 2 * 4 = 196 s: three whole minutes, shown as "約4分".
      {2, 100, 4, 2, "経過時間 0:04 概算残り時間 約4分"},
      // 10 / 90 * 9 = 1 s, two digits.
      {90, 100, 9, 90, "経過時間 0:09 概算残り時間 01秒"},
      {1, 2, 125, 50, "経過時間 2:05 概算残り時間 約3分"},
      // 97 / 3 * 900 is 29,100 s in double precision (29,099 s in the engine's float): 485 whole
      // minutes.
      {3, 100, 900, 3, "経過時間 15:00 概算残り時間 約486分"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + "/" + std::to_string(c.lines));
    const app::RestoreProgress progress = app::MakeRestoreProgress(c.line, c.lines, c.elapsed);
    EXPECT_EQ(progress.percent, c.percent);
    EXPECT_EQ(progress.status_text, "復元中(" + std::to_string(c.percent) + "%)");
    if (c.time == nullptr) {
      // The field must be absent, not an empty text, for the panel to be left as it is.
      EXPECT_FALSE(progress.time_text.has_value());
    } else {
      // An optional without a value compares unequal to any text, so a missing time fails the
      // check without being read.
      EXPECT_EQ(progress.time_text, c.time);
    }
  }
}

}  // namespace
}  // namespace quadrel::test
