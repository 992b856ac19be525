/*
 * Turns the records of a run into JSON objects: one for a file, a disc or a restore, one for the
 * run's summary and one for an error. ItemJson chooses the members by the record's type. Files and
 * the title sets nested in a disc share AddStream, so a stream is described by the same keys in
 * both places. The strings come back without a line feed, which is left to the caller.
 */
#include "cli/JsonOutput.h"

#include "cli/Json.h"
#include "core/mpeg/CodeTables.h"

namespace quadrel::cli {

const char* StatusWord(ItemStatus status) {
  // There is no default case, so a compiler can warn when a new status has no word. The last
  // status leaves by break to give the function a return on every path.
  switch (status) {
    case ItemStatus::kConverted:
      return "converted";
    case ItemStatus::kListed:
      return "listed";
    case ItemStatus::kAnalysed:
      return "analysed";
    case ItemStatus::kRestored:
      return "restored";
    case ItemStatus::kEmpty:
      return "empty";
    case ItemStatus::kMissing:
      return "missing";
    case ItemStatus::kBadAspect:
      return "bad-aspect";
    case ItemStatus::kAtTarget:
      return "at-target";
    case ItemStatus::kNoTarget:
      return "no-target";
    case ItemStatus::kNotVideo:
      return "not-video";
    case ItemStatus::kUnsupported:
      return "unsupported";
    case ItemStatus::kFailed:
      return "failed";
    case ItemStatus::kNoBackup:
      return "no-backup";
    case ItemStatus::kInvalidBackup:
      break;
  }
  return "invalid-backup";
}

namespace {

JsonObject Begin(const char* type) {
  JsonObject object;
  // Both members are added before any other, so every object starts with the format version and
  // its type.
  object.Integer("format_version", kJsonFormatVersion).Text("type", type);
  return object;
}

std::string AspectJson(const FileAnalysis& analysis, int32_t code) {
  // str() returns a string of its own, so the result outlives the temporary object.
  return JsonObject().Integer("code", code).Text("name", AspectText(analysis, code)).str();
}

// What the analysis tells of a stream: the one place that reads FileAnalysis for JSON. Null
// members where there is no analysis.
void AddStream(JsonObject& object, const std::optional<FileAnalysis>& analysis,
               std::optional<int32_t> target) {
  if (!analysis) {
    // These keys repeat, in order, the ones written below. A member added there must be added here
    // too, or it would be absent instead of null when there is no analysis. A target given without
    // an analysis is also written as null, since its name cannot be formed.
    for (const char* key : {"kind", "codec", "width", "height", "frame_rate", "bit_rate",
                            "duration", "size", "aspect", "container_aspect", "target"}) {
      object.Null(key);
    }
    return;
  }
  const FileAnalysis& a = *analysis;
  const VideoDescription& video = a.video;
  // A duration of zero or less counts as unknown and is written as null.
  const double seconds = a.probe.info.scr_duration;
  // An absent container aspect becomes an empty text first, which TextOrNull then writes as null.
  object.TextOrNull("kind", a.stream_kind)
      .Text("codec", video.codec_text)
      .Integer("width", video.width)
      .Integer("height", video.height)
      .Decimal("frame_rate", video.frames_per_second)
      .UnsignedOrNull("bit_rate", video.bit_rate)
      .Decimal("duration", seconds > 0 ? std::optional<double>(seconds) : std::nullopt)
      .Unsigned("size", a.file_size)
      .Raw("aspect", AspectJson(a, a.current_aspect))
      .TextOrNull("container_aspect", ContainerAspectName(a).value_or(""));
  if (target) {
    object.Raw("target", AspectJson(a, *target));
  } else {
    object.Null("target");
  }
}

// These are the IFO's own codes, in which 0 is 4:3. The -o option uses 2 for 4:3, so the two
// numberings must not be mixed; 3 is 16:9 in both.
const char* IfoAspectWord(uint8_t display_aspect_ratio) {
  switch (display_aspect_ratio) {
    case 0:
      return "4:3";
    case 3:
      return "16:9";
    default:
      return "reserved";
  }
}

std::string TitleSetsJson(const std::vector<TitleSetRecord>& sets) {
  std::string json = "[";
  for (const TitleSetRecord& set : sets) {
    JsonObject object;
    object.Text("name", set.name);
    AddStream(object, set.stream, set.target);
    // The plan may be a null pointer, which must not reach a string_view; it is replaced by an
    // empty text and so written as null.
    object.Text("ifo_aspect", IfoAspectWord(set.ifo_display_aspect))
        .TextOrNull("plan", set.plan != nullptr ? set.plan : "")
        .Unsigned("headers_changed", set.headers_changed);
    // The array holds only its bracket before the first set, so a size above 1 means a comma is
    // due. No sets at all give "[]".
    json += (json.size() > 1 ? "," : "") + object.str();
  }
  return json + "]";
}

}  // namespace

std::string ItemJson(const ItemRecord& record) {
  switch (record.type) {
    case ItemType::kFile: {
      JsonObject object = Begin("file");
      object.Text("path", record.path);
      AddStream(object, record.analysis, record.target);
      object.Text("status", StatusWord(record.status))
          .Integer("exit_code", record.exit_code)
          .Unsigned("headers_changed", record.headers_changed)
          .Unsigned("headers_left", record.headers_left)
          .TextOrNull("backup_file", record.backup_file)
          .TextOrNull("list_file", record.list_file)
          .Text("message", record.message);
      return object.str();
    }
    case ItemType::kDisc: {
      // The disc's count is the sum over its title sets, and the record's own headers_changed is
      // not read: sets with 12 and 30 give 42.
      uint64_t headers = 0;
      for (const TitleSetRecord& set : record.title_sets) {
        headers += set.headers_changed;
      }
      JsonObject object = Begin("disc");
      // The aspects and targets of a disc appear only inside its title sets, as these can differ
      // from one another.
      object.Text("path", record.path)
          .TextOrNull("disc_folder", record.disc_folder)
          .Text("kind", "DVD")
          .Raw("title_sets", TitleSetsJson(record.title_sets))
          .Text("status", StatusWord(record.status))
          .Integer("exit_code", record.exit_code)
          .Unsigned("headers_changed", headers)
          .TextOrNull("backup_folder", record.side_folder)
          .Text("message", record.message);
      return object.str();
    }
    case ItemType::kRestore:
      // A restore is written after the switch, which gives the function a return on every path.
      break;
  }
  JsonObject object = Begin("restore");
  // A restore has no stream members. Its headers_changed field is written as "bytes_restored", so
  // whoever fills such a record must put the byte count there.
  object.Text("path", record.path)
      .Text("status", StatusWord(record.status))
      .Integer("exit_code", record.exit_code)
      .Unsigned("bytes_restored", record.headers_changed)
      .TextOrNull("backup_file", record.backup_file)
      .TextOrNull("backup_folder", record.side_folder)
      .Text("message", record.message);
  return object.str();
}

// The exit code is passed in and written as given, not worked out from the counts.
std::string SummaryJson(uint64_t handled, uint64_t skipped, int exit_code) {
  return Begin("summary")
      .Unsigned("handled", handled)
      .Unsigned("skipped", skipped)
      .Integer("exit_code", exit_code)
      .str();
}

// The status is written as the caller words it, without StatusWord, and must not be null.
std::string ErrorJson(const char* status, int exit_code, const std::string& message) {
  return Begin("error")
      .Text("status", status)
      .Integer("exit_code", exit_code)
      .Text("message", message)
      .str();
}

}  // namespace quadrel::cli
