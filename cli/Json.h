// A JSON writer for --json: one object, its members in the order they are added, written on one
// line. Texts are UTF-8; a byte that is not part of valid UTF-8 (a POSIX file name may hold any)
// is written as the escape of a lone low surrogate, "\udc80" to "\udcff", from which a reader
// can get the byte back (as Python's "surrogateescape" does).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quadrel::cli {

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

class JsonObject {
public:
  JsonObject& Text(std::string_view key, std::string_view value);
  // A text, or null when it is empty.
  JsonObject& TextOrNull(std::string_view key, std::string_view value);
  JsonObject& Integer(std::string_view key, int64_t value);
  JsonObject& Unsigned(std::string_view key, uint64_t value);
  JsonObject& UnsignedOrNull(std::string_view key, std::optional<uint64_t> value);
  // A number with at most three decimals ("29.97", "25"); null when there is none.
  JsonObject& Decimal(std::string_view key, std::optional<double> value);
  JsonObject& Null(std::string_view key);
  // A member whose value is already JSON (an object, an array).
  JsonObject& Raw(std::string_view key, std::string_view json);

  // The object: "{...}".
  std::string str() const { return "{" + members_ + "}"; }

private:
  JsonObject& Member(std::string_view key, std::string_view json);

  std::string members_;
};

}  // namespace quadrel::cli
