<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>AboutBox</name>
    <message>
        <source>バージョン情報</source>
        <translation>Version information</translation>
    </message>
    <message>
        <source>MPEGファイルのアスペクト比を書き換えます</source>
        <translation>Rewrites the aspect ratio of MPEG files</translation>
    </message>
</context>
<context>
    <name>FileIntake</name>
    <message>
        <source>%s 何らかの原因で、読み書きができない状態です(%d)
</source>
        <translation>%s cannot be read and written for some reason (%d)
</translation>
    </message>
    <message>
        <source>他のプログラムが使用中です</source>
        <translation>Another program is using the file</translation>
    </message>
    <message>
        <source>割り込みで中断されました</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>開いているファイルが多すぎます</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>読み取り専用のメディアです</source>
        <translation>Read-only medium</translation>
    </message>
    <message>
        <source>アクセス権がありません</source>
        <translation>Access denied</translation>
    </message>
    <message>
        <source>ファイルが見つかりません</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>シンボリックリンクの階層が多すぎます</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>原因不明のエラーです(%d)</source>
        <translation>Unknown error (%d)</translation>
    </message>
    <message>
        <source>%sは、MPEGではありません</source>
        <translation>%s is not MPEG</translation>
    </message>
    <message>
        <source>%sは、空のファイルか、最後まで読めないファイルです</source>
        <translation>%s is empty or cannot be read to its end</translation>
    </message>
    <message>
        <source>%sは、シーケンスヘッダーが見つかりません</source>
        <translation>%s: no sequence header found</translation>
    </message>
    <message>
        <source>%sは、ビデオがスクランブルされています</source>
        <translation>%s: the video is scrambled</translation>
    </message>
    <message>
        <source>%sに変換します(%d)</source>
        <translation>Will convert to %s (%d)</translation>
    </message>
    <message>
        <source>不明(%d)</source>
        <translation>unknown (%d)</translation>
    </message>
    <message>
        <source>MPEG-1のため変換しません</source>
        <translation>Not converted: MPEG-1</translation>
    </message>
    <message>
        <source>4:3、16:9以外のため変換しません</source>
        <translation>Not converted: neither 4:3 nor 16:9</translation>
    </message>
    <message>
        <source>%s は変換できません
</source>
        <translation>%s cannot be converted
</translation>
    </message>
    <message>
        <source>フォルダを読めません</source>
        <translation>Cannot read the folder</translation>
    </message>
    <message>
        <source>VIDEO_TS.IFOがありません</source>
        <translation>VIDEO_TS.IFO is missing</translation>
    </message>
    <message>
        <source>%sが大文字と小文字で二つあります</source>
        <translation>%s is there twice, in upper and in lower case</translation>
    </message>
    <message>
        <source>%sがありません</source>
        <translation>%s is missing</translation>
    </message>
    <message>
        <source>タイトルセットがありません</source>
        <translation>No title sets</translation>
    </message>
    <message>
        <source>%sを読めません</source>
        <translation>Cannot read %s</translation>
    </message>
    <message>
        <source>%sはDVD-VideoのIFOではありません(%s)</source>
        <translation>%s is not a DVD-Video IFO (%s)</translation>
    </message>
    <message>
        <source>IFOのタイトルセットとフォルダのファイルが合いません(%s)</source>
        <translation>The IFO&apos;s title sets do not match the folder&apos;s files (%s)</translation>
    </message>
    <message>
        <source>短すぎます</source>
        <translation>too short</translation>
    </message>
    <message>
        <source>識別子が違います</source>
        <translation>wrong identifier</translation>
    </message>
    <message>
        <source>タイトルセット属性テーブルが壊れています</source>
        <translation>the title set attribute table is damaged</translation>
    </message>
    <message>
        <source>タイトルセットの数が合いません</source>
        <translation>the number of title sets does not match</translation>
    </message>
    <message>
        <source>%sは、%sのビデオには対応していません</source>
        <translation>%s: %s video is not supported</translation>
    </message>
    <message>
        <source>自動の変換先がありません(%sに近いアスペクトがありません)</source>
        <translation>No automatic target (no aspect near %s)</translation>
    </message>
    <message>
        <source>%sは、MPEG-1/MPEG-2/H.264/HEVCのビデオがありません</source>
        <translation>%s has no MPEG-1/MPEG-2/H.264/HEVC video</translation>
    </message>
    <message>
        <source>%sは、%sのシーケンスパラメータセットが見つかりません</source>
        <translation>%s has no %s sequence parameter set</translation>
    </message>
    <message>
        <source>%sは、%sのシーケンスパラメータセットにアスペクト情報がないため変換できません</source>
        <translation>%s cannot be converted: its %s sequence parameter set declares no aspect</translation>
    </message>
    <message>
        <source>%sは、%sの構造が壊れています(%s 位置%llu)</source>
        <translation>%s: the %s structure is damaged (%s at %llu)</translation>
    </message>
    <message>
        <source>SPS %s / コンテナ %s %s</source>
        <translation>SPS %s / container %s %s</translation>
    </message>
    <message>
        <source>シーケンスヘッダー %s / コンテナ %s %s</source>
        <translation>Sequence header %s / container %s %s</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>アスペクト比を選択してください</source>
        <translation>Choose the aspect ratio</translation>
    </message>
    <message>
        <source>MPEG-1 VideoCD 4:3に変換</source>
        <translation>MPEG-1: to VideoCD 4:3</translation>
    </message>
    <message>
        <source>MPEG-2: 4:3&lt;-&gt;16:9を自動で決めます。</source>
        <translation>MPEG-2: 4:3&lt;-&gt;16:9, chosen automatically.</translation>
    </message>
    <message>
        <source>ヘッダーを範囲検索する(%d)(&amp;S)</source>
        <translation>&amp;Search an area for headers (%d)</translation>
    </message>
    <message>
        <source>%sに書き込めません</source>
        <translation>Cannot write to %s</translation>
    </message>
    <message>
        <source>状況</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>パス名</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Aspect(元)</source>
        <translation>Aspect from</translation>
    </message>
    <message>
        <source>Aspect(先)</source>
        <translation>Aspect to</translation>
    </message>
    <message>
        <source>MPEG情報</source>
        <translation>MPEG information</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>手動</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>実行(&amp;E)</source>
        <translation>&amp;Execute</translation>
    </message>
    <message>
        <source>復元(&amp;B)</source>
        <translation>&amp;Restore</translation>
    </message>
    <message>
        <source>変更(&amp;C)</source>
        <translation>&amp;Change</translation>
    </message>
    <message>
        <source>モード切替(&amp;M)</source>
        <translation>Switch &amp;mode</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>更新日時を保持する(&amp;K)</source>
        <translation>&amp;Keep the last-write time</translation>
    </message>
    <message>
        <source>ヘッダーを範囲検索する(&amp;S)</source>
        <translation>&amp;Search an area for headers</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>バージョン情報(&amp;V)</source>
        <translation>&amp;Version information</translation>
    </message>
    <message>
        <source>ヘルプ</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>ウィンドウ(&amp;W)</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>移動(&amp;M)</source>
        <translation>&amp;Move</translation>
    </message>
    <message>
        <source>左上に移動</source>
        <translation>Move to the top left</translation>
    </message>
</context>
<context>
    <name>ResultTexts</name>
    <message>
        <source>処理中です</source>
        <translation>A run is in progress</translation>
    </message>
    <message>
        <source>手動変更は、選択ファイルを一つにしてください</source>
        <translation>For a manual change, select exactly one file</translation>
    </message>
    <message>
        <source>選択状態にありません</source>
        <translation>Nothing is selected</translation>
    </message>
    <message>
        <source>ESC...中断します</source>
        <translation>ESC... stopping</translation>
    </message>
    <message>
        <source>Quadrel実行前</source>
        <translation>Quadrel: before the run</translation>
    </message>
    <message>
        <source>Quadrel直前</source>
        <translation>Quadrel: starting</translation>
    </message>
    <message>
        <source>アスペクト書き換え終了</source>
        <translation>Aspect rewriting finished</translation>
    </message>
    <message>
        <source>ストリームIDが見つかりません(pos:%#llx %#x %#x %#x)</source>
        <translation>No stream ID found (pos:%#llx %#x %#x %#x)</translation>
    </message>
    <message>
        <source>ファイルをオープンできません(R)</source>
        <translation>Cannot open the file (R)</translation>
    </message>
    <message>
        <source>変換済(iniファイル作成)</source>
        <translation>Converted (.ini file created)</translation>
    </message>
    <message>
        <source>変換済</source>
        <translation>Converted</translation>
    </message>
    <message>
        <source>ユーザーによる中断終了</source>
        <translation>Stopped by the user</translation>
    </message>
    <message>
        <source>変換先アスペクトが不正です</source>
        <translation>Invalid target aspect</translation>
    </message>
    <message>
        <source>ファイルオープンエラー(R/W)</source>
        <translation>File open error (R/W)</translation>
    </message>
    <message>
        <source>バッファ確保エラー(1)</source>
        <translation>Buffer allocation error (1)</translation>
    </message>
    <message>
        <source>ストリームIDが見つかりません(%#llx)</source>
        <translation>No stream ID found (%#llx)</translation>
    </message>
    <message>
        <source>iniファイル名生成エラー</source>
        <translation>Error forming the .ini file name</translation>
    </message>
    <message>
        <source>iniファイル生成エラー(W)</source>
        <translation>Error creating the .ini file (W)</translation>
    </message>
    <message>
        <source>アスペクト情報の書き換えに失敗しました</source>
        <translation>Rewriting the aspect information failed</translation>
    </message>
    <message>
        <source>ストリームスキップが指定を越えました(%#llx)</source>
        <translation>The stream skip went past its limit (%#llx)</translation>
    </message>
    <message>
        <source>シーケンスヘッダーが見つかりません</source>
        <translation>No sequence header found</translation>
    </message>
    <message>
        <source>エラー終了(%d)</source>
        <translation>Ended with an error (%d)</translation>
    </message>
    <message>
        <source>%sに変換します</source>
        <translation>Will convert to %s</translation>
    </message>
    <message>
        <source>ファイルをオープンできません(R/W)</source>
        <translation>Cannot open the file (R/W)</translation>
    </message>
    <message>
        <source>復元ファイルがありません</source>
        <translation>No backup file</translation>
    </message>
    <message>
        <source>復元ファイルが不正です</source>
        <translation>Invalid backup file</translation>
    </message>
    <message>
        <source>復元中</source>
        <translation>Restoring</translation>
    </message>
    <message>
        <source>復元済</source>
        <translation>Restored</translation>
    </message>
    <message>
        <source>復元に失敗しました</source>
        <translation>Restore failed</translation>
    </message>
    <message>
        <source>復元中(%u%%)</source>
        <translation>Restoring (%u%%)</translation>
    </message>
    <message>
        <source>経過時間 %u:%.2u 概算残り時間 約%u分</source>
        <translation>Elapsed %u:%.2u, remaining about %u min</translation>
    </message>
    <message>
        <source>経過時間 %u:%.2u 概算残り時間 %.2u秒</source>
        <translation>Elapsed %u:%.2u, remaining %.2u s</translation>
    </message>
    <message>
        <source>処理中(%d%%)</source>
        <translation>Processing (%d%%)</translation>
    </message>
    <message>
        <source>経過/残り時間 %d:%.2d/約%d分</source>
        <translation>Elapsed/remaining %d:%.2d/about %d min</translation>
    </message>
    <message>
        <source>経過/残り時間 %d:%.2d/約%d秒</source>
        <translation>Elapsed/remaining %d:%.2d/about %d s</translation>
    </message>
    <message>
        <source>Extended_SAR(255)のシーケンスパラメータセットは、その場では変換できません</source>
        <translation>A sequence parameter set with Extended_SAR (255) cannot be converted in place</translation>
    </message>
    <message>
        <source>エミュレーション防止バイトが変わるため、その場では変換できません</source>
        <translation>It cannot be converted in place: its emulation prevention bytes would change</translation>
    </message>
    <message>
        <source>(変換できないシーケンスパラメータセット%llu個はそのままです)</source>
        <translation> (%llu sequence parameter sets could not be converted and are left as they are)</translation>
    </message>
    <message>
        <source>%sのシーケンスパラメータセットにアスペクト情報がないため変換できません</source>
        <translation>The %s sequence parameter set declares no aspect, so it cannot be converted</translation>
    </message>
    <message>
        <source>変換済(iniファイル追記)</source>
        <translation>Converted (lines added to the .ini file)</translation>
    </message>
    <message>
        <source>iniファイルを読めないため変換しません:%s</source>
        <translation>Not converted: the .ini file cannot be read: %s</translation>
    </message>
    <message>
        <source>iniファイルが復元ファイルの形式ではないため変換しません:%s</source>
        <translation>Not converted: the .ini file is not a backup file: %s</translation>
    </message>
    <message>
        <source>iniファイルがこのファイルの記録ではないため変換しません:%s</source>
        <translation>Not converted: the .ini file is not the record of this file: %s</translation>
    </message>
    <message>
        <source>コンテナの構造が壊れています</source>
        <translation>The container&apos;s structure is damaged</translation>
    </message>
    <message>
        <source>コンテナに新しいアスペクトを書く場所がありません</source>
        <translation>The container has no room to show the new aspect</translation>
    </message>
</context>
<context>
    <name>ResultWindow</name>
    <message>
        <source>処理結果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>了解</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
