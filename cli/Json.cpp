/*
 * Builds JSON text by appending to a string. The typed adders all end in Member, which places the
 * commas and escapes the key, and they return the object so that calls can be chained. Keys are
 * not checked for duplicates, and a raw value is taken as it is.
 */
#include "cli/Json.h"

#include <cmath>
#include <cstdio>

namespace quadrel::cli {
namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when the byte there begins none
// (overlong forms, surrogates and values above U+10FFFF are not valid).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  // These bounds apply to the second byte only, where the special cases show: after E0 it starts
  // at A0 (no overlong forms), after ED it ends at 9F (no surrogates), after F4 it ends at 8F
  // (nothing above U+10FFFF).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the text is never read past
  // it.
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
    return 0;
  }
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  // The longest escape is six characters, which leaves room for the terminating zero.
  char escape[8];
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        std::snprintf(escape, sizeof escape, "\\udc%02x", c);
        json += escape;
        ++i;
      } else {
        json.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          json += escape;
        } else {
          json += static_cast<char>(c);
        }
    }
    ++i;
  }
  return json + "\"";
}

JsonObject& JsonObject::Member(std::string_view key, std::string_view json) {
  if (!members_.empty()) {
    members_ += ',';
  }
  members_ += JsonString(key);
  members_ += ':';
  members_ += json;
  return *this;
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
  return Member(key, JsonString(value));
}

JsonObject& JsonObject::TextOrNull(std::string_view key, std::string_view value) {
  return value.empty() ? Null(key) : Text(key, value);
}

JsonObject& JsonObject::Integer(std::string_view key, int64_t value) {
  return Member(key, std::to_string(value));
}

JsonObject& JsonObject::Unsigned(std::string_view key, uint64_t value) {
  return Member(key, std::to_string(value));
}

JsonObject& JsonObject::UnsignedOrNull(std::string_view key, std::optional<uint64_t> value) {
  return value ? Unsigned(key, *value) : Null(key);
}

JsonObject& JsonObject::Decimal(std::string_view key, std::optional<double> value) {
  // JSON has no notation for NaN or infinity.
  if (!value || !std::isfinite(*value)) {
    return Null(key);
  }
  char number[64];
  std::snprintf(number, sizeof number, "%.3f", *value);
  std::string text = number;
  // "29.970" -> "29.97", "25.000" -> "25".
  while (text.back() == '0') {
    text.pop_back();
  }
  if (text.back() == '.') {
    text.pop_back();
  }
  // A small negative value such as -0.0004 prints as "-0.000" and is cut down to "-0".
  if (text == "-0") {
    text = "0";
  }
  return Member(key, text);
}

JsonObject& JsonObject::Null(std::string_view key) {
  return Member(key, "null");
}

JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
  return Member(key, json);
}

}  // namespace quadrel::cli
