/*
 * Writes the header, footer and index records as compact JSON through JsonOut, which escapes
 * strings and remembers the first invalid UTF-8 byte so that `finish` fails the whole record.
 * Reading runs the JSON library's SAX parser over a CountingIterator, whose shared cell tells
 * RecordReader how far the input was consumed when it reports an error. RecordReader walks one
 * record object and matches its top-level keys against a table of Field targets. It converts
 * scalars into those targets, rebuilds free-form objects through ValueBuilder and reduces the
 * index's id map to a count of distinct keys. compact_json instead parses a whole value with a
 * depth-limiting callback and prints it back.
 */
#include "io/wnb/wnb_json.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/base/overloaded.h"
#include "core/base/utf8.h"
#include "io/file_io.h"

namespace quivel::io {
namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Writing

bool plain_byte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

/// Appends compact JSON tokens. The first string that is not valid UTF-8 is remembered and
/// reported by `finish`; later appends are harmless.
class JsonOut {
 public:
  // Appends without escaping. The callers here pass punctuation, literals, or text that is already
  // compact JSON, such as the metadata object.
  JsonOut& raw(std::string_view token) {
    out_ += token;
    return *this;
  }

  // Copies each run of plain printable ASCII with one append and hands every other byte to
  // escape_one, so `a"b` is written as "a\"b".
  JsonOut& string(std::string_view text) {
    out_.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t run = pos;
      while (run < text.size() && plain_byte(static_cast<unsigned char>(text[run]))) ++run;
      out_.append(text.data() + pos, run - pos);
      pos = run;
      // The inner loop stops only at a byte plain_byte rejects, and escape_one always returns a
      // position past `pos`, so the loop ends.
      if (pos < text.size()) pos = escape_one(text, pos);
    }
    out_.push_back('"');
    return *this;
  }

  /// A record or map key, with the comma before it when it is not the first.
  JsonOut& key(std::string_view name) {
    // Precondition: something is already written, at least the opening brace. Right after '{' no
    // comma is added, so key("a") followed by key("b") gives {"a":…,"b":…}.
    if (out_.back() != '{') out_.push_back(',');
    return string(name).raw(":");
  }

  JsonOut& number(std::uint64_t value) {
    // Twenty characters hold the largest uint64, 18446744073709551615, so to_chars cannot run out
    // of room.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
  }

  JsonOut& boolean(bool value) { return raw(value ? "true" : "false"); }

  // An empty span gives []. Items are separated by commas, with no whitespace.
  JsonOut& strings(std::span<const std::string> items) {
    raw("[");
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) raw(",");
      string(items[i]);
    }
    return raw("]");
  }

  // Rvalue-qualified so the built text can be moved out. A remembered UTF-8 error replaces the
  // text, so no partly escaped record is ever returned.
  Result<std::string> finish() && {
    if (error_) return library_error(std::move(*error_));
    return std::move(out_);
  }

 private:
  // Escapes the byte at `pos` or copies the UTF-8 sequence starting there; returns the next
  // position.
  std::size_t escape_one(std::string_view text, std::size_t pos) {
    static constexpr char kHex[] = "0123456789abcdef";
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    // A byte from 0x80 up is copied only together with the whole sequence decode_utf8 accepts from
    // here. `next` then marks where that sequence ends.
    if (c >= 0x80) {
      std::size_t next = pos;
      if (decode_utf8(text, next) == kInvalidUtf8) {
        // Only the first bad byte is described. The bad byte itself is not appended, and scanning
        // resumes right after it.
        if (!error_) {
          char hex[8];
          // Eight bytes hold "0x", two uppercase digits and the NUL; byte 0xC3, for example,
          // prints as "0xC3".
          std::snprintf(hex, sizeof hex, "0x%02X", c);
          error_ = "invalid UTF-8 byte at index " + std::to_string(pos) + ": " + hex;
        }
        return pos + 1;
      }
      out_.append(text.data() + pos, next - pos);
      return next;
    }
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_.push_back(kHex[c >> 4]);
        out_.push_back(kHex[c & 15]);
    }
    return pos + 1;
  }

  // The compact text built so far.
  std::string out_;
  // The first UTF-8 error; it stays empty while every string was valid.
  std::optional<std::string> error_;
};

// ---------------------------------------------------------------------------------------------
// Reading

/// Where the record's parser has read to: the input iterator reports every step it takes, so a
/// fault found in a SAX event knows its position.
struct CountingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The byte the parser reads next.
  const char* at = nullptr;
  // A cell shared by every copy of the iterator. Each increment stores the new position there, so
  // after parsing it points one past the last byte taken.
  const char** consumed = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    *consumed = ++at;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Only `at` is compared, so reaching `last` ends the input whichever cell each side points to.
  bool operator==(const CountingIterator& other) const { return at == other.at; }
};

/// `text` with each byte that is not part of well-formed UTF-8 written as \xNN: the JSON library
/// quotes the bytes it last read, and a message must stay valid UTF-8 whatever the input held.
std::string escape_invalid_utf8(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (decode_utf8(text, pos) != kInvalidUtf8) {
      out.append(text, start, pos - start);
      continue;
    }
    // Five bytes hold a backslash, 'x', two lowercase digits and the NUL, so byte 0xFF appears as
    // \xff.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[start]));
    out += escaped;
  }
  return out;
}

std::string with_position(std::string_view description, std::string_view text, std::size_t pos) {
  // Clamped so that a position past the end, such as text.size() after an exception, still counts
  // newlines within the text.
  pos = std::min(pos, text.size());
  const std::string_view before = text.substr(0, pos);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = line_start == std::string_view::npos ? pos : pos - line_start - 1;
  return escape_invalid_utf8(description) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

/// The fault of one of the JSON library's exceptions without its own prefix and position.
std::string_view fault_of(const nlohmann::json::exception& error) {
  std::string_view what = error.what();
  const std::size_t column = what.find("column ");
  const std::size_t separator = what.find(": ", column == std::string_view::npos ? 0 : column);
  // A message with no ": " is kept whole.
  return separator == std::string_view::npos ? what : what.substr(separator + 2);
}

// With the default limit the message reads "nesting deeper than 256 levels is not supported".
std::string too_deep(int max_nesting) {
  return "nesting deeper than " + std::to_string(max_nesting) + " levels is not supported";
}

/// Builds one JSON value from parser events; a repeated object key keeps its last value.
class ValueBuilder {
 public:
  // Writes into the root, appends to the open array, or sets the member named by the last key.
  void scalar(Json value) { *place() = std::move(value); }
  void open(Json container) {
    Json* slot = place();
    *slot = std::move(container);
    // Pointers to containers stay valid: while one is open only it grows, and object members
    // never move.
    stack_.push_back(slot);
  }
  // Pops the innermost open container; its value is already in place in its parent.
  void close() { stack_.pop_back(); }
  void key(std::string name) { key_ = std::move(name); }
  Json take() { return std::move(root_); }

 private:
  Json* place() {
    if (stack_.empty()) return &root_;
    Json& top = *stack_.back();
    // A new array element starts as null and is overwritten by the caller.
    if (top.is_array()) return &top.emplace_back();
    // operator[] finds or creates the member, so a repeated key's later value overwrites the
    // earlier one.
    return &top[key_];
  }

  // The value under construction. It is moved out by take.
  Json root_;
  // The open containers, innermost last; when this is empty the next value becomes the root.
  std::vector<Json*> stack_;
  // The most recent object key. It is used by the next place() inside an object.
  std::string key_;
};

// A target whose object is rebuilt and stored as compact JSON text.
struct ObjectText {
  std::string* out;
};
// A target whose object keys are counted once each; the values are not kept.
struct IdCount {
  std::uint64_t* out;
};
using Target = std::variant<std::uint16_t*, std::uint64_t*, bool*, std::string*, std::vector<std::string>*,
                            ObjectText, IdCount>;

// One known record key, matched exactly, and where its value goes.
struct Field {
  std::string_view name;
  Target target;
};

// Names a value for error messages: "abc" gives string "abc" (dump keeps the quotes), 7 gives
// integer `7`, and true gives boolean `true`.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return std::string(value.is_boolean() ? "boolean `" : "integer `") + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    default: return "null";
  }
}

/// The SAX handler of one record: an object of known fields, read into their targets.
class RecordReader {
 public:
  // seen_ holds one flag per field, used to detect duplicates and missing fields.
  RecordReader(std::span<const Field> fields, std::string_view text, const char* const* consumed)
      : fields_(fields), seen_(fields.size(), false), text_(text), consumed_(consumed) {}

  const std::string& error() const { return error_; }

  // Scalars.
  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(std::int64_t value) { return scalar(value); }
  // Values inside an IdCount map are row numbers and are accepted without being kept, because only
  // the keys are counted. Any other kind of value there reaches scalar and fails with "expected
  // u64".
  bool number_unsigned(std::uint64_t value) {
    if (depth_ == 2 && !skipping() && std::holds_alternative<IdCount>(target())) return true;
    return scalar(value);
  }
  bool number_float(double value, const std::string&) { return scalar(value); }
  bool string(std::string& value) { return scalar(std::move(value)); }
  bool binary(Json::binary_t&) { return fail("invalid type: binary"); }

  // The object at depth 1 is the record itself and needs no target.
  bool start_object(std::size_t) {
    if (!enter()) return false;
    if (depth_ == 1) return true;
    // The value of an unknown key is walked and discarded, though enter has already counted its
    // depth.
    if (skipping()) return true;
    // ObjectText opens at any depth: at depth 2 this is the field's own object, and deeper it is
    // one of its members.
    if (std::holds_alternative<ObjectText>(target())) {
      builder_.open(Json::object());
      return true;
    }
    // ids_ is cleared for each occurrence of the id map.
    if (depth_ == 2 && std::holds_alternative<IdCount>(target())) {
      ids_.clear();
      return true;
    }
    // An object anywhere else fails; a map given for "node_count", for example, reports "invalid
    // type: map, expected u64".
    return type_error("map", depth_ > 2);
  }

  bool key(std::string& name) {
    // Keys at depth 1 choose the field that the following value belongs to.
    if (depth_ == 1) return record_key(name);
    if (skipping()) return true;
    if (std::holds_alternative<IdCount>(target())) {
      ids_.push_back(std::move(name));
      return true;
    }
    builder_.key(std::move(name));
    return true;
  }

  bool end_object() {
    --depth_;
    // Depth 0 means the record's closing brace, so the required-field check runs at that position.
    if (depth_ == 0) return end_record();
    return close_container();
  }

  bool start_array(std::size_t) {
    if (!enter()) return false;
    // The whole text being an array is refused before any field is considered.
    if (depth_ == 1) return fail("invalid type: sequence, expected a JSON object");
    if (skipping()) return true;
    // Nested arrays are accepted only inside an ObjectText value below its own object. A metadata
    // value that is itself an array therefore fails with "expected a map".
    if (std::holds_alternative<ObjectText>(target()) && depth_ > 2) {
      builder_.open(Json::array());
      return true;
    }
    // Clearing keeps only the file's items, whatever the target held before.
    if (depth_ == 2 && std::holds_alternative<std::vector<std::string>*>(target())) {
      std::get<std::vector<std::string>*>(target())->clear();
      return true;
    }
    return type_error("sequence", depth_ > 2);
  }

  bool end_array() {
    --depth_;
    return close_container();
  }

  // The library calls this on a syntax error with the position it reached. The message is trimmed
  // by fault_of and its position recomputed from the text. Returning false ends the parse.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& error) {
    error_ = with_position(fault_of(error), text_, position);
    return false;
  }

 private:
  // field_ is empty after an unknown key, and also before the first key.
  bool skipping() const { return !field_.has_value(); }
  // Precondition: not skipping.
  const Target& target() const { return fields_[*field_].target; }
  // The number of bytes the parser has consumed so far, read from the iterator's shared cell.
  std::size_t position() const { return static_cast<std::size_t>(*consumed_ - text_.data()); }

  // Every container counts, skipped ones too: the limit bounds the text, not what is kept of it.
  bool enter() {
    // Depth is raised before the check, so the 257th nested container fails with the default
    // limit.
    if (++depth_ > kMaxJsonNesting) return fail(too_deep(kMaxJsonNesting));
    return true;
  }

  bool fail(std::string_view description) {
    // Only the message is kept; returning false makes sax_parse return false.
    error_ = with_position(description, text_, position());
    return false;
  }

  // `item` tells an item of a field's list or map from the field's value itself.
  bool type_error(std::string_view found, bool item) {
    return fail("invalid type: " + std::string(found) + ", expected " + expected(item));
  }

  std::string expected(bool item) const {
    return std::visit(Overloaded{
                          [](std::uint16_t*) -> std::string { return "u16"; },
                          [](std::uint64_t*) -> std::string { return "u64"; },
                          [](bool*) -> std::string { return "a boolean"; },
                          [](std::string*) -> std::string { return "a string"; },
                          [&](std::vector<std::string>*) -> std::string { return item ? "a string" : "a sequence"; },
                          [](ObjectText) -> std::string { return "a map"; },
                          [&](IdCount) -> std::string { return item ? "u64" : "a map"; },
                      },
                      target());
  }

  bool record_key(const std::string& name) {
    field_.reset();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].name != name) continue;
      // A known key fails at its second occurrence. The second "node_count", for example, reports
      // "duplicate field `node_count`".
      if (seen_[i]) return fail("duplicate field `" + name + "`");
      seen_[i] = true;
      field_ = i;
    }
    return true;
  }

  bool end_record() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // The first unseen field in table order is reported, at the position of the record's closing
      // brace.
      if (!seen_[i]) return fail("missing field `" + std::string(fields_[i].name) + "`");
    }
    return true;
  }

  bool close_container() {
    // Containers of unknown keys need no bookkeeping.
    if (depth_ == 0 || skipping()) return true;
    if (auto* text = std::get_if<ObjectText>(&target())) {
      builder_.close();
      // depth_ has already been decremented, so 1 means the field's own object has just closed.
      // Dumping with the library's default sorted object prints {"b":1,"a":2} as {"a":2,"b":1}.
      if (depth_ == 1) *text->out = builder_.take().dump();
      return true;
    }
    // The id map of the index has closed.
    if (auto* count = std::get_if<IdCount>(&target()); count && depth_ == 1) {
      // Written files list ids ascending, so counting needs no sort; other files pay for one.
      if (!std::is_sorted(ids_.begin(), ids_.end())) std::sort(ids_.begin(), ids_.end());
      *count->out = static_cast<std::uint64_t>(std::unique(ids_.begin(), ids_.end()) - ids_.begin());
      // Assigning an empty vector releases the memory used for the keys.
      ids_ = {};
    }
    return true;
  }

  bool scalar(Json value) {
    // A bare scalar as the whole text fails; "42", for example, reports "invalid type: integer
    // `42`, expected a JSON object".
    if (depth_ == 0) return fail("invalid type: " + describe(value) + ", expected a JSON object");
    if (skipping()) return true;
    // Depth above 2 is reached only inside ObjectText values, because every other target refuses
    // nested containers.
    if (depth_ > 2 || (depth_ == 2 && std::holds_alternative<ObjectText>(target()))) {
      builder_.scalar(std::move(value));
      return true;
    }
    if (depth_ == 2) {
      auto* list = std::get_if<std::vector<std::string>*>(&target());
      if (list && value.is_string()) {
        (*list)->push_back(value.get<std::string>());
        return true;
      }
      // A list item that is not a string fails: node_columns [1], for example, reports "invalid
      // type: integer `1`, expected a string".
      return type_error(describe(value), true);
    }
    return std::visit(Overloaded{
                          [&](std::uint16_t* out) {
                            // The library delivers negative integers as signed, so -1 fails here
                            // with "expected u16", and so does 1.0.
                            if (!value.is_number_unsigned()) return type_error(describe(value), false);
                            // In-range type but too large: 65536 fails with "invalid value:
                            // integer `65536`, expected u16".
                            if (value.get<std::uint64_t>() > 0xFFFF) {
                              return fail("invalid value: " + describe(value) + ", expected u16");
                            }
                            *out = static_cast<std::uint16_t>(value.get<std::uint64_t>());
                            return true;
                          },
                          [&](std::uint64_t* out) {
                            if (!value.is_number_unsigned()) return type_error(describe(value), false);
                            *out = value.get<std::uint64_t>();
                            return true;
                          },
                          [&](bool* out) {
                            if (!value.is_boolean()) return type_error(describe(value), false);
                            *out = value.get<bool>();
                            return true;
                          },
                          [&](std::string* out) {
                            if (!value.is_string()) return type_error(describe(value), false);
                            *out = value.get<std::string>();
                            return true;
                          },
                          [&](auto) { return type_error(describe(value), false); },
                      },
                      target());
  }

  // The known keys of the record, and where each value is written.
  std::span<const Field> fields_;
  std::vector<bool> seen_;
  std::string_view text_;
  // The iterator's shared cell, read to locate errors.
  const char* const* consumed_;
  // 0 outside the record, 1 inside it, 2 inside a field's own container, more inside that
  // container's contents.
  int depth_ = 0;
  // Index into fields_ of the key being read.
  std::optional<std::size_t> field_;
  ValueBuilder builder_;
  // The keys of the id map collected so far.
  std::vector<std::string> ids_;
  // The first error message; it is set just before any handler returns false.
  std::string error_;
};

Result<void> read_record(std::string_view text, std::span<const Field> fields) {
  // The cell starts at the first byte, so an error before any byte is read reports column 0.
  const char* consumed = text.data();
  RecordReader reader(fields, text, &consumed);
  const CountingIterator first{text.data(), &consumed};
  const CountingIterator last{text.data() + text.size(), &consumed};
  try {
    // Not strict: the JSON library takes a NUL byte for the end of its input, so what follows the
    // value is checked here instead.
    if (!Json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json, false)) {
      // The message was set by fail or parse_error when a handler returned false.
      return WNError(WNError::ParseError{reader.error()});
    }
  } catch (const nlohmann::json::exception& error) {
    // An exception carries no usable position here, so it is reported at the end of the text.
    return WNError(WNError::ParseError{with_position(fault_of(error), text, text.size())});
  }
  // A record is an object, whose closing brace is the last byte the parser took.
  const std::size_t end = static_cast<std::size_t>(consumed - text.data());
  // After "{} x", for example, end is 2 and trailing is 3, reported as column 4. A NUL byte is not
  // whitespace, so it counts as trailing.
  const std::size_t trailing = text.find_first_not_of(" \t\n\r", end);
  if (trailing != std::string_view::npos) {
    return WNError(WNError::ParseError{with_position("trailing characters", text, trailing + 1)});
  }
  return {};
}

}  // namespace

Result<std::string> compact_json(std::string_view text, int max_nesting) {
  // A container past the limit is dropped with everything inside it before it is built, so
  // neither building nor serialising the value goes deeper than the limit.
  bool too_deep_text = false;
  // The flag stays set once any container is refused, so every later event is discarded too.
  const auto within_limit = [&](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= max_nesting) too_deep_text = true;
    return !too_deep_text;
  };
  try {
    const Json value = Json::parse(text, within_limit);
    // The flag takes priority because a discarded parse still returns a value.
    if (too_deep_text) return library_error(too_deep(max_nesting));
    // dump() without an indent prints compact text, with object keys in the sorted order of the
    // library's default object.
    return value.dump();
  } catch (const nlohmann::json::exception& error) {
    // The library's message can quote input bytes, so invalid UTF-8 in it is written as \xNN.
    return library_error(escape_invalid_utf8(error.what()));
  }
}

Result<std::string> metadata_json(const std::map<std::string, std::string>& entries) {
  JsonOut out;
  out.raw("{");
  // std::map iterates keys in byte order, which keeps the written keys byte-sorted.
  for (const auto& [name, value] : entries) {
    // The header holds each value two levels down: its own object, then "metadata".
    QV_ASSIGN_OR_RETURN(std::string compact, compact_json(value, kMaxJsonNesting - 2));
    // The key goes through string escaping and its UTF-8 check; the already compact value is
    // appended as it is.
    out.key(name).raw(compact);
  }
  out.raw("}");
  return std::move(out).finish();
}

Result<std::string> header_json(const WnbHeader& header) {
  JsonOut out;
  out.raw("{");
  out.key("wnb_version_major").number(header.wnb_version_major);
  out.key("wnb_version_minor").number(header.wnb_version_minor);
  out.key("created_at").string(header.created_at);
  out.key("node_count").number(header.node_count);
  out.key("edge_count").number(header.edge_count);
  out.key("has_schema").boolean(header.has_schema);
  out.key("compression").string(header.compression);
  out.key("node_columns").strings(header.node_columns);
  out.key("edge_columns").strings(header.edge_columns);
  out.key("node_labels").strings(header.node_labels);
  out.key("edge_types").strings(header.edge_types);
  // Precondition: metadata is already compact JSON object text, such as the default "{}" or
  // metadata_json's output.
  out.key("metadata").raw(header.metadata);
  out.raw("}");
  return std::move(out).finish();
}

std::string footer_json(const WnbFooter& footer) {
  JsonOut out;
  out.raw("{");
  out.key("header_offset").number(footer.header_offset);
  out.key("schema_offset").number(footer.schema_offset);
  out.key("node_offset").number(footer.node_offset);
  out.key("edge_offset").number(footer.edge_offset);
  out.key("index_offset").number(footer.index_offset);
  out.key("footer_offset").number(footer.footer_offset);
  out.raw("}");
  // Every field is a number, so no UTF-8 error can arise and finish cannot fail.
  return std::move(out).finish().expect("a footer holds only numbers");
}

Result<std::string> index_json(std::span<const std::pair<std::string_view, std::uint32_t>> ids_by_text,
                               std::span<const std::string> node_labels, std::span<const std::string> edge_types) {
  JsonOut out;
  out.raw("{");
  out.key("node_id_to_row").raw("{");
  // For example, ids "a" at row 0 and "b" at row 1 write "node_id_to_row":{"a":0,"b":1}. Sorted
  // input lets the reader skip its sort.
  for (const auto& [id, row] : ids_by_text) out.key(id).number(row);
  out.raw("}");
  out.key("node_labels").strings(node_labels);
  out.key("edge_types").strings(edge_types);
  out.raw("}");
  return std::move(out).finish();
}

Result<WnbHeader> parse_header(std::string_view text) {
  WnbHeader header;
  // Each entry points into the local header, so read_record fills it directly. Every field is
  // required, so every member comes from the text.
  const Field fields[] = {
      {"wnb_version_major", &header.wnb_version_major},
      {"wnb_version_minor", &header.wnb_version_minor},
      {"created_at", &header.created_at},
      {"node_count", &header.node_count},
      {"edge_count", &header.edge_count},
      {"has_schema", &header.has_schema},
      {"compression", &header.compression},
      {"node_columns", &header.node_columns},
      {"edge_columns", &header.edge_columns},
      {"node_labels", &header.node_labels},
      {"edge_types", &header.edge_types},
      {"metadata", ObjectText{&header.metadata}},
  };
  QV_TRY(read_record(text, fields));
  return header;
}

Result<WnbFooter> parse_footer(std::string_view text) {
  WnbFooter footer;
  // Offsets are read as u64; their order and bounds are not checked here.
  const Field fields[] = {
      {"header_offset", &footer.header_offset}, {"schema_offset", &footer.schema_offset},
      {"node_offset", &footer.node_offset},     {"edge_offset", &footer.edge_offset},
      {"index_offset", &footer.index_offset},   {"footer_offset", &footer.footer_offset},
  };
  QV_TRY(read_record(text, fields));
  return footer;
}

Result<WnbIndex> parse_index(std::string_view text) {
  WnbIndex index;
  // The id map is only counted; the labels and types are kept as lists.
  const Field fields[] = {
      {"node_id_to_row", IdCount{&index.node_id_to_row_size}},
      {"node_labels", &index.node_labels},
      {"edge_types", &index.edge_types},
  };
  QV_TRY(read_record(text, fields));
  return index;
}

}  // namespace quivel::io
