// Taking a dropped file into the main window's list: the texts of its row when the analysis
// succeeds, the message box text when it does not, in the user's language. Toolkit-free; the window
// only shows the outcome.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/Message.h"
#include "app/Rows.h"
#include "core/Analysis.h"
#include "core/media/Codec.h"

namespace quadrel::app {

namespace text {
inline constexpr const char* kOpenAttempt = "RW %d";
inline constexpr Message kOpenGivenUp =
    QUADREL_MESSAGE("FileIntake", "%s 何らかの原因で、読み書きができない状態です(%d)\n");
// Why the open gave up, after kOpenGivenUp; any other failure gets the system's text.
inline constexpr Message kReasonBusy = QUADREL_MESSAGE("FileIntake", "他のプログラムが使用中です");
inline constexpr Message kReasonInterrupted =
    QUADREL_MESSAGE("FileIntake", "割り込みで中断されました");
inline constexpr Message kReasonTooManyOpenFiles =
    QUADREL_MESSAGE("FileIntake", "開いているファイルが多すぎます");
inline constexpr Message kReasonNotRegularFile =
    QUADREL_MESSAGE("FileIntake", "通常のファイルではありません");
inline constexpr Message kReasonReadOnlyMedium =
    QUADREL_MESSAGE("FileIntake", "読み取り専用のメディアです");
inline constexpr Message kReasonNoPermission =
    QUADREL_MESSAGE("FileIntake", "アクセス権がありません");
inline constexpr Message kReasonNotFound =
    QUADREL_MESSAGE("FileIntake", "ファイルが見つかりません");
inline constexpr Message kReasonSymlinkLoop =
    QUADREL_MESSAGE("FileIntake", "シンボリックリンクの階層が多すぎます");
inline constexpr Message kReasonUnknown = QUADREL_MESSAGE("FileIntake", "原因不明のエラーです(%d)");
inline constexpr const char* kHeadBuffer = "headbuf error";
inline constexpr const char* kHeadEmpty = "begin readsize=0";
inline constexpr const char* kTailBuffer = "tailbuf NULL";
inline constexpr const char* kTailShort = "tail read<";
inline constexpr Message kNotMpeg = QUADREL_MESSAGE("FileIntake", "%sは、MPEGではありません");
inline constexpr Message kUnreadable =
    QUADREL_MESSAGE("FileIntake", "%sは、空のファイルか、最後まで読めないファイルです");
inline constexpr Message kNoSequenceHeader =
    QUADREL_MESSAGE("FileIntake", "%sは、シーケンスヘッダーが見つかりません");
inline constexpr Message kNoMpegVideo =
    QUADREL_MESSAGE("FileIntake", "%sは、MPEG-1/MPEG-2/H.264/HEVCのビデオがありません");
// The file's name, then the name of the video ("VVC"...).
inline constexpr Message kOtherVideo =
    QUADREL_MESSAGE("FileIntake", "%sは、%sのビデオには対応していません");
// The file's name, then the codec's ("H.264", "HEVC").
inline constexpr Message kNoParameterSet =
    QUADREL_MESSAGE("FileIntake", "%sは、%sのシーケンスパラメータセットが見つかりません");
inline constexpr Message kNoAspectInfo = QUADREL_MESSAGE(
    "FileIntake", "%sは、%sのシーケンスパラメータセットにアスペクト情報がないため変換できません");
// The status of an H.264 or HEVC row whose automatic rule finds no target (the target is the
// current);
// the shape no table value comes near ("4:3" or "16:9").
inline constexpr Message kNoAutomaticTarget =
    QUADREL_MESSAGE("FileIntake", "自動の変換先がありません(%sに近いアスペクトがありません)");
inline constexpr Message kScrambled =
    QUADREL_MESSAGE("FileIntake", "%sは、ビデオがスクランブルされています");
inline constexpr Message kWillConvert = QUADREL_MESSAGE("FileIntake", "%sに変換します(%d)");
// A container whose structure is damaged: the file's name, the container's kind ("MP4"), the box
// and its position.
inline constexpr Message kDamaged =
    QUADREL_MESSAGE("FileIntake", "%sは、%sの構造が壊れています(%s 位置%llu)");
// The information cell of a file whose container declares another aspect than the stream
// (players show the container's): the stream's display aspect, the container's, then the
// information line.
inline constexpr Message kDisagreeingSps = QUADREL_MESSAGE("FileIntake", "SPS %s / コンテナ %s %s");
inline constexpr Message kDisagreeingHeader =
    QUADREL_MESSAGE("FileIntake", "シーケンスヘッダー %s / コンテナ %s %s");

// DVD-Video folders: a row per title set.
// The information cell: the title attributes' aspect, then the information line.
inline constexpr const char* kDiscInformation = "IFO %s %s";
// A display aspect the video attributes reserve (1 or 2).
inline constexpr Message kIfoAspectReserved = QUADREL_MESSAGE("FileIntake", "不明(%d)");
inline constexpr Message kDiscMpeg1 = QUADREL_MESSAGE("FileIntake", "MPEG-1のため変換しません");
inline constexpr Message kDiscNoDvdCode =
    QUADREL_MESSAGE("FileIntake", "4:3、16:9以外のため変換しません");
// A disc refused: the folder, then why.
inline constexpr Message kDiscRefused = QUADREL_MESSAGE("FileIntake", "%s は変換できません\n");
inline constexpr Message kDiscNotListed = QUADREL_MESSAGE("FileIntake", "フォルダを読めません");
inline constexpr Message kDiscNoManager = QUADREL_MESSAGE("FileIntake", "VIDEO_TS.IFOがありません");
inline constexpr Message kDiscSameNameTwice =
    QUADREL_MESSAGE("FileIntake", "%sが大文字と小文字で二つあります");
inline constexpr Message kDiscFileMissing = QUADREL_MESSAGE("FileIntake", "%sがありません");
inline constexpr Message kDiscNoTitleSets =
    QUADREL_MESSAGE("FileIntake", "タイトルセットがありません");
inline constexpr Message kDiscUnreadable = QUADREL_MESSAGE("FileIntake", "%sを読めません");
inline constexpr Message kDiscNotDvdVideo =
    QUADREL_MESSAGE("FileIntake", "%sはDVD-VideoのIFOではありません(%s)");
inline constexpr Message kDiscTitleSetsDiffer =
    QUADREL_MESSAGE("FileIntake", "IFOのタイトルセットとフォルダのファイルが合いません(%s)");
inline constexpr Message kIfoTooShort = QUADREL_MESSAGE("FileIntake", "短すぎます");
inline constexpr Message kIfoWrongIdentifier = QUADREL_MESSAGE("FileIntake", "識別子が違います");
inline constexpr Message kIfoTitleSetTable =
    QUADREL_MESSAGE("FileIntake", "タイトルセット属性テーブルが壊れています");
inline constexpr Message kIfoTitleSetCount =
    QUADREL_MESSAGE("FileIntake", "タイトルセットの数が合いません");
}  // namespace text

struct PathParts {
  std::string directory;  // up to and including the last separator; empty when there is none
  std::string file_name;  // everything after it
};

// The names of the targets a row's manual change offers, in code order (a name's index is its
// code): the MPEG version's aspect table, or for a row of a table E-1 codec (`version` "H.264",
// "HEVC") its values with the display aspect they give a picture of the row's size.
std::vector<std::string> ManualTargetNames(const std::string& version, uint32_t picture_width,
                                           uint32_t picture_height);

// Splits a path at its last separator, so that directory + file_name is the path again.
PathParts SplitPath(const std::string& path);

// Why an open failed, in the window program's words.
std::string OpenFailureReason(const FileError& error);

// Panel 0's text after a failed open attempt; `failures` counts the earlier ones.
std::string OpenAttemptText(uint32_t failures);

struct IntakeResult {
  bool listed = false;  // the file gets a row
  RowTexts row;         // when listed: every cell of the new row
  // Rows of table E-1 codecs: the picture shown (cropped), for the names of the manual targets;
  // else 0 x 0.
  uint32_t picture_width = 0;
  uint32_t picture_height = 0;
  std::string message;  // when not listed: the message box text
};

// The message box text for an analysis of `file_name` that did not succeed, with what `analysis`
// says of it (the codec the failure names, FailureCodec; where a container's structure is
// damaged).
std::string AnalysisFailureMessage(AnalysisStatus status, const std::string& file_name,
                                   const FileAnalysis& analysis);

// Finishes taking in `path` after OpenWithRetry: analyses the opened file and closes it, and
// gives the row or the message. A file that was not opened gives the open message with its reason.
IntakeResult FinishIntake(OpenResult& opened, const std::string& path);

}  // namespace quadrel::app
