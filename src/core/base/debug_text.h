#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quivel {

// The debug text form shared by expressions, plans, patterns, errors and executor values:
// records `Name { field: value }`, tuples `Name(value)`, bare names, `[a, b]`, `Some(x)`/`None`,
// quoted and escaped texts and shortest round-trip floats. Every printer appends to a string.

/// Appends `text` in double quotes: \" \\ \t \r \n \0 as escapes, other non-printable and
/// combining characters as \u{hex}, everything else as it is.
void append_debug_quoted(std::string& out, std::string_view text);

/// Appends the shortest decimal text that reads back as `value`: exponent form when the magnitude
/// is at least 1e16 or non-zero below 1e-4 (`1e16`, `1.5e-7`), else positional with at least one
/// fractional digit (`3.0`, `-0.0`); `NaN`, `inf`, `-inf`.
void append_debug_float(std::string& out, double value);

/// The float form of messages: shortest round-trip digits, never an exponent, whole values without
/// a fractional part (`0.85`, `1`, `-0`, `0.000001`); `NaN`, `inf`, `-inf`.
std::string message_float(double value);

/// A name printed without quotes (enumerators, payload-free variants).
struct Bare {
  std::string_view name;
};

inline void debug_append(std::string& out, Bare bare) { out += bare.name; }
inline void debug_append(std::string& out, std::string_view text) { append_debug_quoted(out, text); }
inline void debug_append(std::string& out, const std::string& text) { append_debug_quoted(out, text); }
inline void debug_append(std::string& out, const char* text) { append_debug_quoted(out, text); }
inline void debug_append(std::string& out, double value) { append_debug_float(out, value); }
inline void debug_append(std::string& out, bool value) { out += value ? "true" : "false"; }
template <std::integral Int>
  requires(!std::same_as<Int, bool> && !std::same_as<Int, char>)
void debug_append(std::string& out, Int value) {
  out += std::to_string(value);
}

template <class T>
void debug_append(std::string& out, const std::optional<T>& value);
template <class T>
void debug_append(std::string& out, const std::vector<T>& items);
template <class K, class V>
void debug_append(std::string& out, const std::map<K, V>& entries);
template <class T>
void debug_append(std::string& out, const std::unique_ptr<T>& owned) {
  debug_append(out, *owned);
}

template <class T>
void debug_append(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  debug_append(out, *value);
  out += ')';
}

template <class T>
void debug_append(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    debug_append(out, items[i]);
  }
  out += ']';
}

template <class K, class V>
void debug_append(std::string& out, const std::map<K, V>& entries) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out += ", ";
    first = false;
    debug_append(out, key);
    out += ": ";
    debug_append(out, value);
  }
  out += '}';
}

/// Writes the record shape field by field: `Name { a: 1, b: "x" }`, or `Name` with no fields.
///   DebugRecord(out, "PatternCol").field("alias", alias).field("field", field).close();
class DebugRecord {
 public:
  DebugRecord(std::string& out, std::string_view name) : out_(out) { out_ += name; }

  template <class T>
  DebugRecord& field(std::string_view name, const T& value) {
    out_ += first_ ? " { " : ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    debug_append(out_, value);
    return *this;
  }

  void close() {
    if (!first_) out_ += " }";
  }

 private:
  std::string& out_;
  bool first_ = true;
};

/// Writes the tuple shape: `Name(payload)`.
template <class T>
void debug_tuple(std::string& out, std::string_view name, const T& payload) {
  out += name;
  out += '(';
  debug_append(out, payload);
  out += ')';
}

/// The debug text of any printable value.
template <class T>
std::string debug_string(const T& value) {
  std::string out;
  debug_append(out, value);
  return out;
}

}  // namespace quivel
