// A small JSON reader for the tests that check quadrelcmd --json: one value parsed whole from a
// text (RFC 8259), with objects kept in their order. Strings come back as UTF-8; the escape of a
// lone low surrogate "\udc80" to "\udcff" stands for the byte 0x80 to 0xff (how the program writes
// a byte of a file name that is not UTF-8). Anything else that is not JSON throws
// std::runtime_error naming the offset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quadrel::test {

class JsonValue {
public:
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

  static JsonValue Parse(std::string_view text);

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::kNull; }
  bool boolean() const;
  double number() const;
  int64_t integer() const;  // a number without a fraction
  const std::string& text() const;
  const std::vector<JsonValue>& array() const;
  // The members in their order.
  const std::vector<std::pair<std::string, JsonValue>>& members() const;

  bool has(std::string_view key) const;
  // The member `key` of an object; throws when there is none.
  const JsonValue& operator[](std::string_view key) const;

private:
  friend class JsonParser;
  Type type_ = Type::kNull;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;  // a string, or the number as written
  std::vector<JsonValue> array_;
  std::vector<std::pair<std::string, JsonValue>> members_;
};

// Each non-empty line of `text` parsed as one JSON value (JSON Lines).
std::vector<JsonValue> ParseJsonLines(std::string_view text);

}  // namespace quadrel::test
