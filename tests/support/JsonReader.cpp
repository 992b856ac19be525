/*
 * Parses JSON by recursive descent: one cursor moves forward through the text, Value picks the
 * kind from the first character, and Object and Array call Value again for what they hold. A
 * parsed value carries its type and the data for it, and the accessors check that type before they
 * hand the data out. Both a syntax error and a wrong type end in std::runtime_error, so callers
 * never see a half-read value. ParseJsonLines runs the same parser afresh on each line.
 */
#include "tests/support/JsonReader.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace quadrel::test {

// Each reading method starts with at_ on the first character of its construct and leaves it just
// past the last one. The text is held as a view, so it must outlive the parser; the values own
// copies of their strings.
class JsonParser {
public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // Only blanks may follow the value, so "1 2" is refused here and not read as 1.
  JsonValue Document() {
    JsonValue value = Value();
    Blanks();
    if (at_ != text_.size()) {
      Fail("text after the value");
    }
    return value;
  }

private:
  // The offset is that of the cursor. A character taken with Next() is already behind it, so in
  // {"a" 1} the missing colon is reported at offset 6, one past the 1.
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
  }

  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  char Next() {
    if (at_ >= text_.size()) {
      Fail("unexpected end");
    }
    return text_[at_++];
  }

  // Near the end substr gives a shorter piece, which differs from the word, so a cut-off "tru"
  // fails without a separate length check.
  void Expect(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) {
      Fail("expected " + std::string(word));
    }
    at_ += word.size();
  }

  // Looks at the first character without consuming it; the method called steps over it. A null
  // needs no type set, as kNull is the default.
  JsonValue Value() {
    Blanks();
    JsonValue value;
    if (at_ >= text_.size()) {
      Fail("no value");
    }
    const char c = text_[at_];
    if (c == '{') {
      value.type_ = JsonValue::Type::kObject;
      Object(value);
    } else if (c == '[') {
      value.type_ = JsonValue::Type::kArray;
      Array(value);
    } else if (c == '"') {
      value.type_ = JsonValue::Type::kString;
      value.text_ = String();
    } else if (c == 't' || c == 'f') {
      value.type_ = JsonValue::Type::kBool;
      value.boolean_ = c == 't';
      Expect(c == 't' ? "true" : "false");
    } else if (c == 'n') {
      Expect("null");
    } else {
      value.type_ = JsonValue::Type::kNumber;
      Number(value);
    }
    return value;
  }

  void Object(JsonValue& value) {
    ++at_;
    Blanks();
    // The empty object is handled before the loop, so that inside it a key must follow every comma
    // and {"a":1,} fails.
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return;
    }
    for (;;) {
      Blanks();
      if (at_ >= text_.size() || text_[at_] != '"') {
        Fail("expected a key");
      }
      std::string key = String();
      Blanks();
      if (Next() != ':') {
        Fail("expected ':'");
      }
      // std::move only casts here: the key is moved when the pair is built, after Value() has
      // returned, whatever the order of the arguments. Duplicate keys are all kept.
      value.members_.emplace_back(std::move(key), Value());
      Blanks();
      const char c = Next();
      if (c == '}') {
        return;
      }
      if (c != ',') {
        Fail("expected ',' or '}'");
      }
    }
  }

  void Array(JsonValue& value) {
    ++at_;
    Blanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return;
    }
    for (;;) {
      // After a comma a value must come: in [1,] the bracket reaches Number, which finds no digit
      // and fails.
      value.array_.push_back(Value());
      Blanks();
      const char c = Next();
      if (c == ']') {
        return;
      }
      if (c != ',') {
        Fail("expected ',' or ']'");
      }
    }
  }

  unsigned Hex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Next();
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        Fail("bad \\u escape");
      }
    }
    return code;
  }

  // Writes the code point in one to four bytes, six bits in each byte after the first. For example
  // 0x20AC gives E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  void Escape(std::string& out) {
    const char c = Next();
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return;
      case 'b':
        out += '\b';
        return;
      case 'f':
        out += '\f';
        return;
      case 'n':
        out += '\n';
        return;
      case 'r':
        out += '\r';
        return;
      case 't':
        out += '\t';
        return;
      case 'u':
        break;
      default:
        Fail("bad escape");
    }
    unsigned code = Hex4();
    if (code >= 0xDC80 && code <= 0xDCFF) {
      out += static_cast<char>(code - 0xDC00);  // a byte that was not UTF-8
      return;
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      Expect("\\u");
      const unsigned low = Hex4();
      if (low < 0xDC00 || low > 0xDFFF) {
        Fail("a high surrogate without its low one");
      }
      // Each half brings ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      Fail("a lone low surrogate");
    }
    AppendUtf8(out, code);
  }

  // Serves both keys and values. Bytes from 0x80 up are copied as they are, without a UTF-8 check;
  // the cast to unsigned char keeps them from counting as control characters where char is signed.
  // A missing closing quote ends in Next()'s failure.
  std::string String() {
    ++at_;
    std::string out;
    for (;;) {
      const char c = Next();
      if (c == '"') {
        return out;
      }
      if (c == '\\') {
        Escape(out);
      } else if (static_cast<unsigned char>(c) < 0x20) {
        Fail("a control character in a string");
      } else {
        out += c;
      }
    }
  }

  void Number(JsonValue& value) {
    const size_t begin = at_;
    if (at_ < text_.size() && text_[at_] == '-') {
      ++at_;
    }
    // Steps over a run of digits and returns its length, so that 0 tells the caller a required
    // digit is missing.
    const auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        ++at_;
      }
      return at_ - from;
    };
    if (digits() == 0) {
      Fail("not a value");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) {
        Fail("no digits after '.'");
      }
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
        ++at_;
      }
      if (digits() == 0) {
        Fail("no exponent digits");
      }
    }
    // The digits are kept as written, so integer() can read large values that a double would
    // round. The copy also gives strtod the terminating null a view lacks.
    value.text_ = std::string(text_.substr(begin, at_ - begin));
    value.number_ = std::strtod(value.text_.c_str(), nullptr);
  }

  std::string_view text_;
  size_t at_ = 0;
};

JsonValue JsonValue::Parse(std::string_view text) {
  return JsonParser(text).Document();
}

namespace {

void Require(bool holds, const char* what) {
  if (!holds) {
    throw std::runtime_error(std::string("JSON: not ") + what);
  }
}

}  // namespace

bool JsonValue::boolean() const {
  Require(type_ == Type::kBool, "a boolean");
  return boolean_;
}

double JsonValue::number() const {
  Require(type_ == Type::kNumber, "a number");
  return number_;
}

int64_t JsonValue::integer() const {
  // An exponent is refused even where the value is whole: strtoll would stop at the 'e' and read
  // 1e3 as 1.
  Require(type_ == Type::kNumber && text_.find_first_of(".eE") == std::string::npos, "an integer");
  return std::strtoll(text_.c_str(), nullptr, 10);
}

const std::string& JsonValue::text() const {
  // A number has text_ filled too, but is refused here all the same.
  Require(type_ == Type::kString, "a string");
  return text_;
}

const std::vector<JsonValue>& JsonValue::array() const {
  Require(type_ == Type::kArray, "an array");
  return array_;
}

const std::vector<std::pair<std::string, JsonValue>>& JsonValue::members() const {
  Require(type_ == Type::kObject, "an object");
  return members_;
}

// Goes through members(), so asking anything but an object throws instead of returning false.
bool JsonValue::has(std::string_view key) const {
  for (const auto& [name, value] : members()) {
    if (name == key) {
      return true;
    }
  }
  return false;
}

// With duplicate keys the first one wins. The reference points into this value and is valid only
// as long as it lives.
const JsonValue& JsonValue::operator[](std::string_view key) const {
  for (const auto& [name, value] : members()) {
    if (name == key) {
      return value;
    }
  }
  throw std::runtime_error("JSON: no member " + std::string(key));
}

std::vector<JsonValue> ParseJsonLines(std::string_view text) {
  std::vector<JsonValue> values;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(begin, end - begin);
    // Only a line of no characters is skipped; one of blanks alone, or a lone '\r', throws. A '\r'
    // after a value is a blank to the parser, so CRLF text works. Offsets in errors count from the
    // start of the line.
    if (!line.empty()) {
      values.push_back(JsonValue::Parse(line));
    }
    begin = end + 1;
  }
  return values;
}

}  // namespace quadrel::test
