/*
 * Parses the type and directives of a schema field from grammar nodes. parse_field_def reads the
 * ident and the trimmed type_expr text, and converts that text with parse_type_expr_text. It then
 * walks the remaining directive children, recording unique, index and default once each. A
 * default's value is parsed through parse_value. trim decodes UTF-8, so multi-byte spaces such as
 * U+3000 are removed as well as ASCII ones.
 */
#include "io/wn/field_def.h"

#include <array>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/base/utf8.h"
#include "io/wn/values.h"

namespace quivel::io {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

/// `text` without leading and trailing characters of the Unicode White_Space property.
std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(decode_utf8(text, next))) break;
    start = next;
  }
  text.remove_prefix(start);
  // Scan forward, remembering where the last non-space character ended.
  std::size_t end = 0;
  // end moves to the position just after each non-space character, so trailing spaces are dropped
  // and end stays 0 for empty text.
  for (std::size_t pos = 0; pos < text.size();) {
    if (!is_white_space(decode_utf8(text, pos))) end = pos;
  }
  return text.substr(0, end);
}

constexpr std::array<std::pair<std::string_view, WNType::Kind>, 8> kBaseTypes = {{
    {"String", WNType::Kind::String},
    {"Int", WNType::Kind::Int},
    {"Float", WNType::Kind::Float},
    {"Bool", WNType::Kind::Bool},
    {"Date", WNType::Kind::Date},
    {"DateTime", WNType::Kind::DateTime},
    {"Duration", WNType::Kind::Duration},
    {"Any", WNType::Kind::Any},
}};

WNError invalid_type(std::string_view what, std::string_view text) {
  return WNError(WNError::InvalidType{std::string(what) + std::string(text)});
}

}  // namespace

Result<WNType> parse_type_expr_text(std::string_view text) {
  // Peel the wrappers from the outside in, then build the type from the inside out, so an
  // inner failure is reported before any wrapper is judged.
  struct Wrapper {
    bool optional;
    std::string_view text;
  };
  // Each wrapper keeps the text at its level so an error can name it; for "List<Int?>" the
  // wrappers are the list text, then "Int?".
  std::vector<Wrapper> wrappers;
  std::optional<WNType> inner;
  while (!inner) {
    if (text.empty()) return invalid_type("unknown type expression: ", text);
    if (text.back() == '?') {
      wrappers.push_back({true, text});
      // The text before "?" is trimmed again, so "Int ?" is Optional<Int>.
      text = trim(text.substr(0, text.size() - 1));
    } else if (text == "List") {
      inner = WNType::list(WNType(WNType::Kind::Any));
    } else if (text.size() > 4 && text.starts_with("List<") && text.back() == '>') {
      wrappers.push_back({false, text});
      text = trim(text.substr(5, text.size() - 6));
    } else {
      for (const auto& [name, kind] : kBaseTypes) {
        if (text == name) inner = WNType(kind);
      }
      if (!inner) return invalid_type("unknown type expression: ", text);
    }
  }
  WNType type = std::move(*inner);
  for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper) {
    if (type.kind() == WNType::Kind::Optional) {
      return invalid_type(wrapper->optional ? "nested optional is not allowed: " : "List<Optional<T>> is not allowed: ",
                          wrapper->text);
    }
    type = wrapper->optional ? WNType::optional(std::move(type)) : WNType::list(std::move(type));
  }
  return type;
}

Result<FieldDef> parse_field_def(const TreeNode& node) {
  // The grammar gives every field_def its ident and its type_expr, in this order.
  auto child = node.begin();
  FieldDef field{std::string((*child).text()), WNType(WNType::Kind::Any), std::nullopt, false, false};
  ++child;
  QV_ASSIGN_OR_RETURN(field.field_type, parse_type_expr_text(trim((*child).text())));
  bool has_default = false;
  for (++child; child != node.end(); ++child) {
    const TreeNode directive = *child;
    // Any directive other than unique or index is treated as the default; the flag pointer lets
    // one test catch repeats of all three kinds.
    bool* seen = directive.rule() == Rule::unique_directive  ? &field.unique
                 : directive.rule() == Rule::index_directive ? &field.index
                                                             : &has_default;
    if (*seen) return WNError(WNError::ParseError{"duplicate directive: " + std::string(directive.text())});
    *seen = true;
    if (directive.rule() == Rule::default_directive) {
      // The default directive's first child is its value; a malformed value returns its error
      // before later directives are read.
      QV_ASSIGN_OR_RETURN(field.default_value, parse_value(directive.first_child()));
    }
  }
  return field;
}

}  // namespace quivel::io
