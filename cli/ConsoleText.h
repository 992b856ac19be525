// Console output of quadrelcmd: the program's texts and the one writer they go through.
//
// Each text is a Message: its Japanese form, marked with N_, shown in the user's language by
// Translate (cli/Translation.h); a new text needs its English in po/en.po. Texts without
// Japanese (the banner's rule, the version line, the analysis' buffer errors) stay plain.
//
// Texts are kept in UTF-8 here and written as code page 932 bytes. When standard output is a
// terminal they are converted to the terminal's character set instead, so they can be read; a
// character set the user names (--output-charset, QUADREL_OUTPUT_CHARSET) replaces both.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/Translation.h"
#include "core/base/TextFormat.h"
#include "quadrel/Version.h"

namespace quadrel::cli {

namespace text {
inline constexpr const char* kBannerRule = "\n-------------------------------------------------\n";
inline constexpr Message kBannerLine = N_("Quadrel CUI版 v%s\n");  // the version
inline constexpr Message kUsage[] = {
    N_("コマンドライン >quadrelcmd [-o -l -r] ファイル名(xxx.mpg)\n"),
    N_("オプション説明\n"),
    N_("-l sequence headerのリストアップ\n"),
    N_("-onn 出力アスペクト比の指定(nnはアスペクトの番号)\n"),
    N_("MPEG-1の場合、VideoCD規格は12\n"),
    N_("MPEG-2の場合、4:3が2,16:9が3\n"),
    N_("例) quadrelcmd -o3 mpeg2file.mpg\n"),
    N_("mpeg2file.mpgを16:9に変換します。\n"),
    N_("-r ヘッダー範囲検索をする\n"),
    N_("※範囲長は、256バイト(固定)\n\n"),
    N_("オプションを指定しない場合\n"),
    N_("MPEG1...VCD規格(4:3)へ変換\n"),
    N_("MPEG2...4:3<-->16:9を相互変換\n\n"),
    N_("エラー:ファイル名が指定されていません\n\n"),
};
inline constexpr const char* kVersionLine = "quadrelcmd (Quadrel) " QUADREL_VERSION "\n";
// --help: the usage text, then these.
inline constexpr Message kLongOptions =
    N_("長いオプション\n"
       "--restore ファイル名...\n"
       "    iniファイルの記録で変換前のアスペクトに戻す(更新日時はそのまま)\n"
       "--output-charset=文字コード名 (または --output-charset 文字コード名)\n"
       "    出力の文字コード(UTF-8、EUC-JP、CP932など)\n"
       "    環境変数QUADREL_OUTPUT_CHARSETでも指定できます(オプションが優先)\n"
       "    指定しない場合、リダイレクト時はCP932、端末では端末の文字コード\n"
       "--info (-i) 解析結果を表示するだけで、何も書き込みません\n"
       "--recursive (-R) フォルダの下のMPEG/H.264のファイルをすべて対象にします\n"
       "--json ファイルごとに一行のJSON(UTF-8)を出力します(項目は man quadrelcmd)\n"
       "--help この説明(ロケールの文字コードで出力)\n"
       "--version バージョン\n"
       "ファイル名はいくつでも指定できます(オプションはその前に)。\n"
       "終了コードはファイルごとの終了コードの最大値です\n\n");
inline constexpr Message kExitCodes =
    N_("終了コード\n"
       "0 変換済、リストアップ終了、または復元済\n"
       "1 引数なし、または空のファイル・読めないファイル\n"
       "2 ファイルが指定されていません、または不明なオプション・文字コード名\n"
       "3 アスペクト番号が0～15内(H.264、HEVCは0～16内)にありません\n"
       "4 変換先アスペクトが変換元と同じです(H.264、HEVCで自動の変換先がない場合も)\n"
       "5 MPEGではありません、シーケンスヘッダーが見つかりません、\n"
       "  TSにMPEG-1/MPEG-2/H.264/HEVCのビデオがありません、\n"
       "  H.264、HEVCのSPSがその場で変換できません、またはMP4/MOVの構造が壊れています\n"
       "6 オープン・解析・変換のエラー、または復元できません\n");
inline constexpr Message kOpenFailureHelp =
    N_("\nファイルを読み書きできない場合(終了コード6)\n"
       "何らかの原因で、読み書きができない状態です(試行回数)\n"
       "の次の行に理由を表示します:\n"
       "通常のファイルではありません、読み取り専用のメディアです、アクセス権がありません、\n"
       "ファイルが見つかりません、シンボリックリンクの階層が多すぎます、\n"
       "他のプログラムが使用中です・開いているファイルが多すぎます・割り込みで中断されました\n"
       "(この三つは50ミリ秒おきに1001回まで再試行)、またはシステムのエラーメッセージ\n");
// --help only: the containers read, and what -r means for transport streams.
inline constexpr Message kFormats = N_(
    "対応形式: プログラムストリーム(PS)、ビデオストリーム(ES)、\n"
    "トランスポートストリーム(TS 188/204バイト、M2TS 192バイト)\n"
    "H.264、HEVC: ビデオストリーム(.264 .265など)、TS/M2TS。-onnのnnはaspect_ratio_idc(0～16)、\n"
    "自動では4:3と16:9を相互変換(例 1440x1080: 14<-->1、720x480: 3<-->5、720x576: 2<-->4)\n"
    "MP4/MOV(.mp4 .m4v .mov .3gpなど): H.264、HEVCとMPEG-2。SPS(またはシーケンスヘッダー)と\n"
    "pasp・tkhd・taptの値を変換(表示されるアスペクトが自動の変換元)\n"
    "※TS/M2TSでは-rは不要です(同期が失われた所では常に次の同期から続けます)\n\n");
inline constexpr Message kUnknownOption = N_("エラー:%s は不明なオプションです\n");
inline constexpr Message kUnknownCharset = N_("エラー:文字コード %s は使用できません(%s)\n");
inline constexpr Message kCharsetMissing =
    N_("エラー:--output-charset に文字コード名がありません\n");
inline constexpr Message kOptionL = N_("-l オプションセット\n");
inline constexpr Message kOptionO = N_("-o オプションセット\n");
inline constexpr Message kOptionR = N_("-r オプションセット\n");
inline constexpr Message kNoFile = N_("ファイルが指定されていません\n");
// Several files in one run: the line that begins each file's block, the count of the files
// handled where the output is a terminal, the end of the run, options given after a file name.
inline constexpr Message kFileName = N_("ファイル:%s\n");
inline constexpr const char* kItemCounter = "(%llu/%llu) ";
inline constexpr Message kBatchSummary = N_("%llu個のファイルを処理し、%llu個をスキップしました\n");
inline constexpr Message kLateOption = N_("%s はファイル名の後にあるため使いません\n");
inline constexpr Message kInfoWithRestore = N_("エラー:--info と --restore は一緒に使えません\n");
inline constexpr Message kAspectOutOfRange = N_("エラー:アスペクト番号が、0～15内にありません\n");
inline constexpr Message kAspectGiven = N_("%dが指定されました\n");

inline constexpr Message kOpenGivenUp = N_("何らかの原因で、読み書きができない状態です(%d)\n");
// Why the open gave up, on the line after kOpenGivenUp; any other failure gets the system's text.
inline constexpr Message kReasonBusy = N_("他のプログラムが使用中です");
inline constexpr Message kReasonInterrupted = N_("割り込みで中断されました");
inline constexpr Message kReasonTooManyOpenFiles = N_("開いているファイルが多すぎます");
inline constexpr Message kReasonNotRegularFile = N_("通常のファイルではありません");
inline constexpr Message kReasonReadOnlyMedium = N_("読み取り専用のメディアです");
inline constexpr Message kReasonNoPermission = N_("アクセス権がありません");
inline constexpr Message kReasonNotFound = N_("ファイルが見つかりません");
inline constexpr Message kReasonSymlinkLoop = N_("シンボリックリンクの階層が多すぎます");
inline constexpr Message kReasonUnknown = N_("原因不明のエラーです(%d)");
inline constexpr const char* kHeadBuffer = "headbuf error\n";
inline constexpr const char* kHeadEmpty = "begin readsize=0\n";
inline constexpr const char* kTailBuffer = "tailbuf NULL\n";
inline constexpr const char* kTailShort = "tail read<\n";
inline constexpr Message kNotMpeg = N_("MPEGではありません\n");
inline constexpr Message kNoSequenceHeader = N_("シーケンスヘッダーが見つかりません\n");
inline constexpr Message kNoMpegVideo = N_("MPEG-1/MPEG-2/H.264/HEVCのビデオがありません\n");
inline constexpr Message kScrambled = N_("ビデオがスクランブルされています\n");
inline constexpr Message kRetryCount = N_("RW回数 %d\n");
inline constexpr Message kSourceAspect = N_("変換元アスペクト:%s\n");
inline constexpr Message kTargetAspect = N_("変換先アスペクト:%s\n");
inline constexpr Message kSameAspect = N_("変換先アスペクトが指定されていません\n");
inline constexpr Message kListFinished = N_("\nリストアップ終了\n");
inline constexpr Message kConvertedWithBackup = N_("変換済(iniファイル作成)");
// Lines added to the backup file found there (of a conversion cut short before).
inline constexpr Message kConvertedWithAppend = N_("変換済(iniファイル追記)");
inline constexpr Message kConverted = N_("変換済");
inline constexpr Message kErrorEnd = N_("エラー終了(%d)");
inline constexpr Message kStreamIdError = N_("ストリームIDが見つかりません(%#x %#x %#x)");
// Engine failures, on the line before kErrorEnd.
inline constexpr Message kEngineOpenFailed = N_("ファイルオープンエラー(R/W)");
inline constexpr Message kEngineReadBuffer = N_("バッファ確保エラー(1)");
inline constexpr Message kEngineNoStartCode = N_("ストリームIDが見つかりません");
inline constexpr Message kEngineSideName = N_("iniファイル名生成エラー");
inline constexpr Message kEngineSideCreate = N_("iniファイル生成エラー(W)");
inline constexpr Message kEngineWriteFailed = N_("アスペクト情報の書き換えに失敗しました");
inline constexpr Message kEngineNoSequenceHeader = N_("シーケンスヘッダーが見つかりません");
// A file of the backup file's name that is not the converted file's record; the backup file.
inline constexpr Message kBackupUnreadable = N_("iniファイルを読めないため変換しません:%s");
inline constexpr Message kNotABackupFile =
    N_("iniファイルが復元ファイルの形式ではないため変換しません:%s");
inline constexpr Message kBackupOtherVideo =
    N_("iniファイルがこのファイルの記録ではないため変換しません:%s");
// H.264 and HEVC; a %s names the codec ("H.264", "HEVC").
inline constexpr Message kOtherVideo = N_("%sのビデオには対応していません\n");  // "VVC"...
inline constexpr Message kNoParameterSet = N_("%sのシーケンスパラメータセットが見つかりません\n");
inline constexpr Message kNoAspectInfo =
    N_("%sのシーケンスパラメータセットにアスペクト情報がないため変換できません");
inline constexpr Message kAvcAspectOutOfRange = N_("エラー:アスペクト番号が、0～16内にありません");
// The shape no table value comes near ("4:3" or "16:9").
inline constexpr Message kNoAutomaticTarget =
    N_("自動の変換先がありません(%sに近いアスペクトがありません)。-oで指定してください\n");
inline constexpr Message kEngineExtendedSar =
    N_("Extended_SAR(255)のシーケンスパラメータセットは、その場では変換できません");
inline constexpr Message kEngineEmulationPrevention =
    N_("エミュレーション防止バイトが変わるため、その場では変換できません");
// A container that declares another aspect than the stream (players show the container's): the
// stream's display aspect, then the container's ("4:3", "16:9").
inline constexpr Message kAspectsDisagreeSps = N_("アスペクトの不一致:SPS %s / コンテナ %s\n");
inline constexpr Message kAspectsDisagreeHeader =
    N_("アスペクトの不一致:シーケンスヘッダー %s / コンテナ %s\n");
// A container whose structure is damaged: its kind ("MP4"), the box and its position.
inline constexpr Message kDamaged = N_("%sの構造が壊れています(%s 位置%llu)\n");
inline constexpr Message kEngineDamaged = N_("コンテナの構造が壊れています");
// A container that shows the aspect itself with no room for the new one: nothing changed.
inline constexpr Message kEngineNoContainerRoom =
    N_("コンテナに新しいアスペクトを書く場所がありません");
inline constexpr Message kHeadersLeft =
    N_("変換できないシーケンスパラメータセットがあります(%llu個、そのままです)\n");
// The progress line at each matched header (the engine formats them): the percent done, then
// the elapsed and remaining time, the latter in minutes or in seconds.
inline constexpr Message kProgressStatus = N_("処理中(%d%%)");
inline constexpr Message kProgressTimeMinutes = N_("経過/残り時間 %d:%.2d/約%d分");
inline constexpr Message kProgressTimeSeconds = N_("経過/残り時間 %d:%.2d/約%d秒");

// --restore.
inline constexpr Message kRestoreTarget = N_("復元対象:%s\n");
inline constexpr Message kRestoreNoSuchFile = N_("ファイルが見つかりません\n");
inline constexpr Message kRestored = N_("復元済\n");
inline constexpr Message kRestoreCannotOpen = N_("ファイルをオープンできません(R/W)\n");
inline constexpr Message kNoBackupFile = N_("復元ファイルがありません\n");
inline constexpr Message kInvalidBackupFile = N_("復元ファイルが不正です\n");
inline constexpr Message kRestoreFailed = N_("復元に失敗しました\n");

// DVD-Video folders.
// --help: after the formats.
inline constexpr Message kDiscHelp = N_(
    "DVD-Videoフォルダ(VIDEO_TS、またはそれを含むフォルダ)を指定した場合\n"
    "    タイトルセットごとにタイトルVOBとIFO/BUPのビデオ属性を合わせて変換(メニューはそのまま)\n"
    "    自動: 各タイトルセットの最初のタイトルVOBで4:3<-->16:9、-o2/-o3: すべてを4:3/16:9に\n"
    "    -o2、-o3以外は使えません(終了コード3)、-l はタイトルVOBのヘッダーをリストアップ\n"
    "    iniファイルとリストはVIDEO_TSの隣のVIDEO_TS.quadrelフォルダに保存します\n"
    "    --restore フォルダ でディスク全体を元に戻します\n"
    "    DVD-VideoのIFOでない、タイトルセットがない場合は終了コード5\n\n");
inline constexpr Message kDiscFolder = N_("DVDフォルダ:%s\n");
inline constexpr Message kDiscTitleSet = N_("%s タイトルVOB %d個\n");
inline constexpr Message kDiscSourceAspect = N_("変換元アスペクト:%s(ストリーム) %s(IFO)\n");
// A display aspect the video attributes reserve (1 or 2).
inline constexpr Message kIfoAspectReserved = N_("不明(%d)");
inline constexpr Message kDiscMpeg1 = N_("MPEG-1のタイトルセットは変換しません\n");
inline constexpr Message kDiscNoDvdCode = N_("4:3、16:9以外のアスペクトは変換しません\n");
inline constexpr Message kDiscAspectNotDvd =
    N_("エラー:DVDフォルダのアスペクト番号は2(4:3)か3(16:9)です\n");
inline constexpr Message kDiscStopped =
    N_("%sで中断しました。変換した部分は --restore %s で元に戻せます\n");
inline constexpr Message kDiscSideFolder = N_("iniファイルの保存先:%s\n");
inline constexpr Message kDiscListFolder = N_("リストの保存先:%s\n");
inline constexpr const char* kDiscRestoreFile = "%s %s ";  // the title set, the file
inline constexpr Message kDiscHint =
    N_("※%sのアスペクトは%sのままです。IFOも合わせるにはフォルダを変換してください:%s\n");
// Why a disc folder is refused.
inline constexpr Message kDiscNotListed = N_("フォルダを読めません\n");
inline constexpr Message kDiscNoManager = N_("VIDEO_TS.IFOがありません\n");
inline constexpr Message kDiscSameNameTwice = N_("%sが大文字と小文字で二つあります\n");
inline constexpr Message kDiscFileMissing = N_("%sがありません\n");
inline constexpr Message kDiscNoTitleSets = N_("タイトルセットがありません\n");
inline constexpr Message kDiscUnreadable = N_("%sを読めません\n");
inline constexpr Message kDiscNotDvdVideo = N_("%sはDVD-VideoのIFOではありません(%s)\n");
inline constexpr Message kDiscTitleSetsDiffer =
    N_("IFOのタイトルセットとフォルダのファイルが合いません(%s)\n");
inline constexpr Message kIfoTooShort = N_("短すぎます");
inline constexpr Message kIfoWrongIdentifier = N_("識別子が違います");
inline constexpr Message kIfoTitleSetTable = N_("タイトルセット属性テーブルが壊れています");
inline constexpr Message kIfoTitleSetCount = N_("タイトルセットの数が合いません");
}  // namespace text

using quadrel::Format;

// The character set of the locale (LC_CTYPE), as the platform's converter names it. The C and
// POSIX locales give "UTF-8": their ASCII cannot hold the texts, and terminals that run under them
// read UTF-8 today. The Windows build gives "CP932", the set its texts are stored for.
std::string LocaleCharset();

class Console {
public:
  // `terminal` chooses the terminal's character set over code page 932. A null `out` writes
  // nothing at all (the texts of a run whose output is JSON).
  Console(std::FILE* out, bool terminal);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes every later text in `charset`, any name the platform's converter knows ("UTF-8" writes
  // the texts as stored). False when it knows no such name; the character set stays as it was.
  bool SelectCharset(const std::string& charset);

  // Writes the text as it stands.
  void Print(std::string_view utf8);
  // Writes the message in the selected language.
  void Print(Message message) { Print(Translate(message)); }
  // Writes the text and one line feed after it.
  void PrintLine(std::string_view utf8);
  // Writes UTF-8 as it stands, whatever the character set (JSON).
  void PrintUtf8(std::string_view utf8);
  void Flush();

  // Whether standard output is a terminal (as the Console was told).
  bool terminal() const { return terminal_; }

private:
  std::string Convert(std::string_view utf8);

  std::FILE* out_;
  bool terminal_;
#ifdef _WIN32
  unsigned code_page_ = 932;  // 65001 (UTF-8) writes the texts as stored
#else
  void* converter_ = nullptr;  // iconv_t, or null when the text goes out unconverted
#endif
};

}  // namespace quadrel::cli
