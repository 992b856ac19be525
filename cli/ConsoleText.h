// Console output of quadrelcmd: the program's texts and the one writer they go through.
//
// Texts are kept in UTF-8 here and written as code page 932 bytes. When standard output is a
// terminal they are converted to the terminal's character set instead, so they can be read; a
// character set the user names (--output-charset, QUADREL_OUTPUT_CHARSET) replaces both.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/base/TextFormat.h"
#include "quadrel/Version.h"

namespace quadrel::cli {

namespace text {
inline constexpr const char* kBannerRule = "\n-------------------------------------------------\n";
inline constexpr const char* kBannerLine = "Quadrel CUI版 v" QUADREL_VERSION "\n";
inline constexpr const char* kUsage[] = {
    "コマンドライン >quadrelcmd [-o -l -r] ファイル名(xxx.mpg)\n",
    "オプション説明\n",
    "-l sequence headerのリストアップ\n",
    "-onn 出力アスペクト比の指定(nnはアスペクトの番号)\n",
    "MPEG-1の場合、VideoCD規格は12\n",
    "MPEG-2の場合、4:3が2,16:9が3\n",
    "例) quadrelcmd -o3 mpeg2file.mpg\n",
    "mpeg2file.mpgを16:9に変換します。\n",
    "-r ヘッダー範囲検索をする\n",
    "※範囲長は、256バイト(固定)\n\n",
    "オプションを指定しない場合\n",
    "MPEG1...VCD規格(4:3)へ変換\n",
    "MPEG2...4:3<-->16:9を相互変換\n\n",
    "エラー:ファイル名が指定されていません\n\n",
};
inline constexpr const char* kVersionLine = "quadrelcmd (Quadrel) " QUADREL_VERSION "\n";
// --help: the usage text, then these.
inline constexpr const char* kLongOptions =
    "長いオプション\n"
    "--restore ファイル名\n"
    "    iniファイルの記録で変換前のアスペクトに戻す(更新日時はそのまま)\n"
    "--output-charset=文字コード名 (または --output-charset 文字コード名)\n"
    "    出力の文字コード(UTF-8、EUC-JP、CP932など)\n"
    "    環境変数QUADREL_OUTPUT_CHARSETでも指定できます(オプションが優先)\n"
    "    指定しない場合、リダイレクト時はCP932、端末では端末の文字コード\n"
    "--help この説明(ロケールの文字コードで出力)\n"
    "--version バージョン\n\n";
inline constexpr const char* kExitCodes =
    "終了コード\n"
    "0 変換済、リストアップ終了、または復元済\n"
    "1 引数なし、または空のファイル・読めないファイル\n"
    "2 ファイルが指定されていません、または不明なオプション・文字コード名\n"
    "3 アスペクト番号が0～15内にありません\n"
    "4 変換先アスペクトが変換元と同じです\n"
    "5 MPEGではありません、シーケンスヘッダーが見つかりません、\n"
    "  またはTSにMPEG-1/MPEG-2のビデオがありません\n"
    "6 オープン・解析・変換のエラー、または復元できません\n";
inline constexpr const char* kOpenFailureHelp =
    "\nファイルを読み書きできない場合(終了コード6)\n"
    "何らかの原因で、読み書きができない状態です(試行回数)\n"
    "の次の行に理由を表示します:\n"
    "通常のファイルではありません、読み取り専用のメディアです、アクセス権がありません、\n"
    "ファイルが見つかりません、シンボリックリンクの階層が多すぎます、\n"
    "他のプログラムが使用中です・開いているファイルが多すぎます・割り込みで中断されました\n"
    "(この三つは50ミリ秒おきに1001回まで再試行)、またはシステムのエラーメッセージ\n";
// --help only: the containers read, and what -r means for transport streams.
inline constexpr const char* kFormats =
    "対応形式: プログラムストリーム(PS)、ビデオストリーム(ES)、\n"
    "トランスポートストリーム(TS 188/204バイト、M2TS 192バイト)\n"
    "※TS/M2TSでは-rは不要です(同期が失われた所では常に次の同期から続けます)\n\n";
inline constexpr const char* kUnknownOption = "エラー:%s は不明なオプションです\n";
inline constexpr const char* kUnknownCharset = "エラー:文字コード %s は使用できません(%s)\n";
inline constexpr const char* kCharsetMissing =
    "エラー:--output-charset に文字コード名がありません\n";
inline constexpr const char* kOptionL = "-l オプションセット\n";
inline constexpr const char* kOptionO = "-o オプションセット\n";
inline constexpr const char* kOptionR = "-r オプションセット\n";
inline constexpr const char* kNoFile = "ファイルが指定されていません\n";
inline constexpr const char* kAspectOutOfRange = "エラー:アスペクト番号が、0～15内にありません\n";
inline constexpr const char* kAspectGiven = "%dが指定されました\n";

inline constexpr const char* kOpenGivenUp = "何らかの原因で、読み書きができない状態です(%d)\n";
// Why the open gave up, on the line after kOpenGivenUp; any other failure gets the system's text.
inline constexpr const char* kReasonBusy = "他のプログラムが使用中です";
inline constexpr const char* kReasonInterrupted = "割り込みで中断されました";
inline constexpr const char* kReasonTooManyOpenFiles = "開いているファイルが多すぎます";
inline constexpr const char* kReasonNotRegularFile = "通常のファイルではありません";
inline constexpr const char* kReasonReadOnlyMedium = "読み取り専用のメディアです";
inline constexpr const char* kReasonNoPermission = "アクセス権がありません";
inline constexpr const char* kReasonNotFound = "ファイルが見つかりません";
inline constexpr const char* kReasonSymlinkLoop = "シンボリックリンクの階層が多すぎます";
inline constexpr const char* kReasonUnknown = "原因不明のエラーです(%d)";
inline constexpr const char* kHeadBuffer = "headbuf error\n";
inline constexpr const char* kHeadEmpty = "begin readsize=0\n";
inline constexpr const char* kTailBuffer = "tailbuf NULL\n";
inline constexpr const char* kTailShort = "tail read<\n";
inline constexpr const char* kNotMpeg = "MPEGではありません\n";
inline constexpr const char* kNoSequenceHeader = "シーケンスヘッダーが見つかりません\n";
inline constexpr const char* kNoMpegVideo = "MPEG-1/MPEG-2のビデオがありません\n";
inline constexpr const char* kScrambled = "ビデオがスクランブルされています\n";
inline constexpr const char* kRetryCount = "RW回数 %d\n";
inline constexpr const char* kSourceAspect = "変換元アスペクト:%s\n";
inline constexpr const char* kTargetAspect = "変換先アスペクト:%s\n";
inline constexpr const char* kSameAspect = "変換先アスペクトが指定されていません\n";
inline constexpr const char* kListFinished = "\nリストアップ終了\n";
inline constexpr const char* kConvertedWithBackup = "変換済(iniファイル作成)";
inline constexpr const char* kConverted = "変換済";
inline constexpr const char* kErrorEnd = "エラー終了(%d)";
inline constexpr const char* kStreamIdError = "ストリームIDが見つかりません(%#x %#x %#x)";

// --restore.
inline constexpr const char* kRestoreTarget = "復元対象:%s\n";
inline constexpr const char* kRestoreNoSuchFile = "ファイルが見つかりません\n";
inline constexpr const char* kRestored = "復元済\n";
inline constexpr const char* kRestoreCannotOpen = "ファイルをオープンできません(R/W)\n";
inline constexpr const char* kNoBackupFile = "復元ファイルがありません\n";
inline constexpr const char* kInvalidBackupFile = "復元ファイルが不正です\n";
inline constexpr const char* kRestoreFailed = "復元に失敗しました\n";

// DVD-Video folders.
// --help: after the formats.
inline constexpr const char* kDiscHelp =
    "DVD-Videoフォルダ(VIDEO_TS、またはそれを含むフォルダ)を指定した場合\n"
    "    タイトルセットごとにタイトルVOBとIFO/BUPのビデオ属性を合わせて変換(メニューはそのまま)\n"
    "    自動: 各タイトルセットの最初のタイトルVOBで4:3<-->16:9、-o2/-o3: すべてを4:3/16:9に\n"
    "    -o2、-o3以外は使えません(終了コード3)、-l はタイトルVOBのヘッダーをリストアップ\n"
    "    iniファイルとリストはVIDEO_TSの隣のVIDEO_TS.quadrelフォルダに保存します\n"
    "    --restore フォルダ でディスク全体を元に戻します\n"
    "    DVD-VideoのIFOでない、タイトルセットがない場合は終了コード5\n\n";
inline constexpr const char* kDiscFolder = "DVDフォルダ:%s\n";
inline constexpr const char* kDiscTitleSet = "%s タイトルVOB %d個\n";
inline constexpr const char* kDiscSourceAspect = "変換元アスペクト:%s(ストリーム) %s(IFO)\n";
// A display aspect the video attributes reserve (1 or 2).
inline constexpr const char* kIfoAspectReserved = "不明(%d)";
inline constexpr const char* kDiscMpeg1 = "MPEG-1のタイトルセットは変換しません\n";
inline constexpr const char* kDiscNoDvdCode = "4:3、16:9以外のアスペクトは変換しません\n";
inline constexpr const char* kDiscAspectNotDvd =
    "エラー:DVDフォルダのアスペクト番号は2(4:3)か3(16:9)です\n";
inline constexpr const char* kDiscStopped =
    "%sで中断しました。変換した部分は --restore %s で元に戻せます\n";
inline constexpr const char* kDiscSideFolder = "iniファイルの保存先:%s\n";
inline constexpr const char* kDiscListFolder = "リストの保存先:%s\n";
inline constexpr const char* kDiscRestoreFile = "%s %s ";
inline constexpr const char* kDiscHint =
    "※%sのアスペクトは%sのままです。IFOも合わせるにはフォルダを変換してください:%s\n";
// Why a disc folder is refused.
inline constexpr const char* kDiscNotListed = "フォルダを読めません\n";
inline constexpr const char* kDiscNoManager = "VIDEO_TS.IFOがありません\n";
inline constexpr const char* kDiscSameNameTwice = "%sが大文字と小文字で二つあります\n";
inline constexpr const char* kDiscFileMissing = "%sがありません\n";
inline constexpr const char* kDiscNoTitleSets = "タイトルセットがありません\n";
inline constexpr const char* kDiscUnreadable = "%sを読めません\n";
inline constexpr const char* kDiscNotDvdVideo = "%sはDVD-VideoのIFOではありません(%s)\n";
inline constexpr const char* kDiscTitleSetsDiffer =
    "IFOのタイトルセットとフォルダのファイルが合いません(%s)\n";
inline constexpr const char* kIfoTooShort = "短すぎます";
inline constexpr const char* kIfoWrongIdentifier = "識別子が違います";
inline constexpr const char* kIfoTitleSetTable = "タイトルセット属性テーブルが壊れています";
inline constexpr const char* kIfoTitleSetCount = "タイトルセットの数が合いません";
}  // namespace text

using quadrel::Format;

// The character set of the locale (LC_CTYPE), as the platform's converter names it. The C and
// POSIX locales give "UTF-8": their ASCII cannot hold the texts, and terminals that run under them
// read UTF-8 today. The Windows build gives "CP932", the set its texts are stored for.
std::string LocaleCharset();

class Console {
public:
  // `terminal` chooses the terminal's character set over code page 932.
  Console(std::FILE* out, bool terminal);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes every later text in `charset`, any name the platform's converter knows ("UTF-8" writes
  // the texts as stored). False when it knows no such name; the character set stays as it was.
  bool SelectCharset(const std::string& charset);

  // Writes the text as it stands.
  void Print(std::string_view utf8);
  // Writes the text and one line feed after it.
  void PrintLine(std::string_view utf8);
  void Flush();

private:
  std::string Convert(std::string_view utf8);

  std::FILE* out_;
#ifdef _WIN32
  unsigned code_page_ = 932;  // 65001 (UTF-8) writes the texts as stored
#else
  void* converter_ = nullptr;  // iconv_t, or null when the text goes out unconverted
#endif
};

}  // namespace quadrel::cli
