/*
 * Implements name, message and debug text for errors and schema findings declared from the kind
 * tables. Each kind's fields are walked by for_each_field: filled_template substitutes them into
 * the kind's template, and append_debug_record prints them as a record. Also builds I/O failures
 * from errno or an Arrow status, and folds many schema findings into one error.
 */
#include "core/base/error.h"

#include <cerrno>
#include <concepts>
#include <cstdio>
#include <cstring>

#include <arrow/status.h>

#include "core/base/debug_text.h"
#include "core/base/overloaded.h"

namespace quivel {
namespace {

template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}

// Indexed by IoErrorKind's numeric value, so this order must match the enum's declaration order.
constexpr std::string_view kIoErrorKindNames[] = {"NotFound", "PermissionDenied", "AlreadyExists",
                                                  "InvalidData", "Other"};

void append_message_text(std::string& out, const std::string& text) { out += text; }
void append_message_text(std::string& out, const IoFailure& failure) { out += failure.message; }
// Only texts, IoFailure and integers have a message form; fields of other types are skipped by
// filled_template.
template <std::integral Int>
void append_message_text(std::string& out, Int value) {
  out += std::to_string(value);
}

// The kind's template with each `{field}` replaced by that field's message text.
template <class Kind>
std::string filled_template(const Kind& kind) {
  std::string out;
  std::string_view rest = Kind::kTemplate;
  // Each pass copies the text before a brace, fills the named field, then drops everything through
  // the closing brace; e.g. template "bad {column}" with column = "age" gives "bad age".
  for (auto open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
    const auto close = rest.find('}', open);
    out.append(rest.substr(0, open));
    const std::string_view wanted = rest.substr(open + 1, close - open - 1);
    // Every field is visited and only the one whose name equals the placeholder is written; a
    // placeholder naming no printable field writes nothing.
    kind.for_each_field([&](std::string_view field, const auto& value) {
      if constexpr (requires { append_message_text(out, value); }) {
        if (field == wanted) append_message_text(out, value);
      }
    });
    rest.remove_prefix(close + 1);
  }
  out.append(rest);
  return out;
}

// `Kind { field: value, ... }` with the fields in declaration order.
template <class Kind>
void append_debug_record(std::string& out, const Kind& kind) {
  DebugRecord record(out, Kind::kName);
  kind.for_each_field([&](std::string_view field, const auto& value) { record.field(field, value); });
  record.close();
}

}  // namespace

void debug_append(std::string& out, const IoFailure& failure) {
  // An OS failure prints as Os { code: 2, kind: NotFound, message: ... }; with os_code 0 it prints
  // as Custom, without a code.
  DebugRecord record(out, failure.os_code != 0 ? "Os" : "Custom");
  if (failure.os_code != 0) record.field("code", failure.os_code);
  record.field("kind", Bare{kIoErrorKindNames[static_cast<int>(failure.kind)]})
      .field("message", failure.message)
      .close();
}

void debug_append(std::string& out, const SchemaValidationError& finding) {
  out += finding.debug_text();
}

std::string_view SchemaValidationError::name() const {
  return std::visit([](const auto& kind) { return kind.kName; }, finding_);
}

std::string SchemaValidationError::message() const {
  return std::visit([](const auto& kind) { return filled_template(kind); }, finding_);
}

std::string SchemaValidationError::debug_text() const {
  std::string out;
  std::visit([&](const auto& kind) { append_debug_record(out, kind); }, finding_);
  return out;
}

IoFailure IoFailure::from_errno(int code) {
  IoErrorKind kind = IoErrorKind::Other;
  if (code == ENOENT) kind = IoErrorKind::NotFound;
  // Codes not matched here keep kind Other; the message still carries the number, e.g. code 5 ends
  // in " (os error 5)".
  if (code == EACCES || code == EPERM) kind = IoErrorKind::PermissionDenied;
  if (code == EEXIST) kind = IoErrorKind::AlreadyExists;
  return IoFailure{kind, cat(std::strerror(code), " (os error ", std::to_string(code), ")"), code, false};
}

WNError WNError::from_arrow(const arrow::Status& status) {
  // os_code 0 and wraps_library true mark the Arrow text as a library failure, so its debug form
  // is Custom.
  return IoError{IoFailure{IoErrorKind::Other, status.ToString(), 0, true}};
}

WNError WNError::schema_validation(std::vector<SchemaValidationError> findings) {
  constexpr std::size_t kListed = 10;
  std::string message = cat("schema validation failed with ", std::to_string(findings.size()), " error(s):\n");
  // With 12 findings this writes "  [ 1] ..." through "  [10] ...", numbers padded to two columns,
  // then "  ... and 2 more"; all 12 findings stay in the error.
  for (std::size_t i = 0; i < findings.size() && i < kListed; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%2zu", i + 1);
    message += cat("  [", number, "] ", findings[i].message(), "\n");
  }
  if (findings.size() > kListed) {
    message += cat("  ... and ", std::to_string(findings.size() - kListed), " more");
  }
  return SchemaValidation{std::move(message), std::move(findings)};
}

std::string_view WNError::name() const {
  return std::visit([](const auto& kind) { return kind.kName; }, error_);
}

ExceptionClass WNError::exception_class() const {
  return std::visit([](const auto& kind) { return kind.kException; }, error_);
}

std::string WNError::message() const {
  return std::visit([](const auto& kind) { return filled_template(kind); }, error_);
}

std::string WNError::debug_text() const {
  std::string out;
  std::visit(Overloaded{
                 // An I/O error wraps another failure and prints as a tuple around it.
                 [&](const IoError& e) { debug_tuple(out, IoError::kName, e.error); },
                 [&](const auto& kind) { append_debug_record(out, kind); },
             },
             error_);
  return out;
}

}  // namespace quivel
