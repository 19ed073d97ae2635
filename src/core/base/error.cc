#include "core/base/error.h"

#include <cerrno>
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

using SVE = SchemaValidationError;
using E = WNError;

constexpr std::string_view kIoErrorKindNames[] = {"NotFound", "PermissionDenied", "AlreadyExists",
                                                  "InvalidData", "Other"};

}  // namespace

void debug_append(std::string& out, const IoFailure& failure) {
  DebugRecord record(out, failure.os_code != 0 ? "Os" : "Custom");
  if (failure.os_code != 0) record.field("code", failure.os_code);
  record.field("kind", Bare{kIoErrorKindNames[static_cast<int>(failure.kind)]})
      .field("message", failure.message)
      .close();
}

void debug_append(std::string& out, const SchemaValidationError& finding) {
  out += finding.debug_text();
}

std::string SchemaValidationError::message() const {
  return std::visit(
      Overloaded{
          [](const UndefinedNodeLabel& e) { return cat("node ", e.node_id, " uses undefined label ", e.label); },
          [](const UndefinedEdgeType& e) {
            return cat("edge ", e.src, " -[", e.edge_type, "]-> ", e.dst, " uses undefined edge type");
          },
          [](const MissingRequiredNodeField& e) {
            return cat("node ", e.node_id, ":", e.label, " is missing required field ", e.field);
          },
          [](const MissingRequiredEdgeField& e) {
            return cat("edge ", e.src, " -[", e.edge_type, "]-> ", e.dst, " is missing required field ",
                       e.field);
          },
          [](const NodeFieldTypeMismatch& e) {
            return cat("node label ", e.label, " field ", e.field, " expected ", e.expected, ", got ",
                       e.actual);
          },
          [](const EdgeFieldTypeMismatch& e) {
            return cat("edge type ", e.edge_type, " field ", e.field, " expected ", e.expected, ", got ",
                       e.actual);
          },
          [](const UniqueViolation& e) { return cat(e.scope, " violates unique field ", e.field, "=", e.value); },
      },
      finding_);
}

std::string SchemaValidationError::debug_text() const {
  std::string out;
  std::visit(
      Overloaded{
          [&](const UndefinedNodeLabel& e) {
            DebugRecord(out, "UndefinedNodeLabel").field("node_id", e.node_id).field("label", e.label).close();
          },
          [&](const UndefinedEdgeType& e) {
            DebugRecord(out, "UndefinedEdgeType")
                .field("src", e.src).field("dst", e.dst).field("edge_type", e.edge_type).close();
          },
          [&](const MissingRequiredNodeField& e) {
            DebugRecord(out, "MissingRequiredNodeField")
                .field("node_id", e.node_id).field("label", e.label).field("field", e.field).close();
          },
          [&](const MissingRequiredEdgeField& e) {
            DebugRecord(out, "MissingRequiredEdgeField")
                .field("src", e.src).field("dst", e.dst).field("edge_type", e.edge_type)
                .field("field", e.field).close();
          },
          [&](const NodeFieldTypeMismatch& e) {
            DebugRecord(out, "NodeFieldTypeMismatch")
                .field("label", e.label).field("field", e.field).field("expected", e.expected)
                .field("actual", e.actual).close();
          },
          [&](const EdgeFieldTypeMismatch& e) {
            DebugRecord(out, "EdgeFieldTypeMismatch")
                .field("edge_type", e.edge_type).field("field", e.field).field("expected", e.expected)
                .field("actual", e.actual).close();
          },
          [&](const UniqueViolation& e) {
            DebugRecord(out, "UniqueViolation")
                .field("scope", e.scope).field("field", e.field).field("value", e.value).close();
          },
      },
      finding_);
  return out;
}

IoFailure IoFailure::from_errno(int code) {
  IoErrorKind kind = IoErrorKind::Other;
  if (code == ENOENT) kind = IoErrorKind::NotFound;
  if (code == EACCES || code == EPERM) kind = IoErrorKind::PermissionDenied;
  if (code == EEXIST) kind = IoErrorKind::AlreadyExists;
  return IoFailure{kind, cat(std::strerror(code), " (os error ", std::to_string(code), ")"), code, false};
}

WNError WNError::from_arrow(const arrow::Status& status) {
  return IoError{IoFailure{IoErrorKind::Other, status.ToString(), 0, true}};
}

WNError WNError::schema_validation(std::vector<SchemaValidationError> findings) {
  constexpr std::size_t kListed = 10;
  std::string message = cat("schema validation failed with ", std::to_string(findings.size()), " error(s):\n");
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

std::string WNError::message() const {
  return std::visit(
      Overloaded{
          [](const MissingReservedColumn& e) { return cat("missing reserved column: ", e.column); },
          [](const ReservedColumnType& e) {
            return cat("reserved column has wrong type: ", e.column, ", expected ", e.expected, ", got ",
                       e.actual);
          },
          [](const ReservedColumnName& e) {
            return cat("reserved column name is not allowed for user data: ", e.column);
          },
          [](const DuplicateNodeId& e) { return cat("duplicate node id: ", e.id); },
          [](const NodeNotFound& e) { return cat("node not found: ", e.id); },
          [](const EdgeNotFound& e) { return cat("edge not found: ", e.id); },
          [](const DanglingEdge& e) { return cat("dangling edge: ", e.src, " -> ", e.dst); },
          [](const InvalidDirection& e) { return cat("invalid direction value: ", std::to_string(e.value)); },
          [](const ColumnNotFound& e) { return cat("column not found: ", e.column); },
          [](const LengthMismatch& e) {
            return cat("length mismatch: expected ", std::to_string(e.expected), ", got ",
                       std::to_string(e.actual));
          },
          [](const SchemaMismatch& e) { return cat("schema mismatch: ", e.message); },
          [](const TypeMismatch& e) { return cat("type mismatch: ", e.message); },
          [](const CannotInferType& e) { return cat("cannot infer type for column: ", e.column); },
          [](const TypeInferenceFailed& e) {
            return cat("type inference failed for column ", e.column, ": ", e.message);
          },
          [](const InvalidType& e) { return cat("invalid type: ", e.message); },
          [](const InvalidCast& e) { return cat("invalid cast: ", e.from, " -> ", e.to); },
          [](const DefaultTypeMismatch& e) {
            return cat("default value type mismatch for field ", e.field, ": ", e.message);
          },
          [](const MissingRequiredField& e) { return cat("missing required field: ", e.field); },
          [](const UniqueViolation& e) { return cat("unique constraint violation: ", e.field, "=", e.value); },
          [](const CircularInheritance& e) { return cat("circular inheritance detected: ", e.path); },
          [](const SchemaValidation& e) { return e.message; },
          [](const InvalidPatternAlias& e) { return cat("invalid pattern alias: ", e.alias); },
          [](const ParseError& e) { return cat("parse error: ", e.message); },
          [](const InvalidConfig& e) { return cat("invalid config: ", e.message); },
          [](const NegativeWeight& e) { return cat("negative weight encountered in column: ", e.column); },
          [](const ConnectorError& e) { return cat("connector error: ", e.message); },
          [](const UnsupportedOperation& e) { return cat("unsupported operation: ", e.message); },
          [](const IoError& e) { return e.error.message; },
      },
      error_);
}

std::string WNError::debug_text() const {
  std::string out;
  const auto one = [&](std::string_view kind, std::string_view name, const std::string& value) {
    DebugRecord(out, kind).field(name, value).close();
  };
  std::visit(
      Overloaded{
          [&](const MissingReservedColumn& e) { one("MissingReservedColumn", "column", e.column); },
          [&](const ReservedColumnType& e) {
            DebugRecord(out, "ReservedColumnType")
                .field("column", e.column).field("expected", e.expected).field("actual", e.actual).close();
          },
          [&](const ReservedColumnName& e) { one("ReservedColumnName", "column", e.column); },
          [&](const DuplicateNodeId& e) { one("DuplicateNodeId", "id", e.id); },
          [&](const NodeNotFound& e) { one("NodeNotFound", "id", e.id); },
          [&](const EdgeNotFound& e) { one("EdgeNotFound", "id", e.id); },
          [&](const DanglingEdge& e) {
            DebugRecord(out, "DanglingEdge").field("src", e.src).field("dst", e.dst).close();
          },
          [&](const InvalidDirection& e) { DebugRecord(out, "InvalidDirection").field("value", e.value).close(); },
          [&](const ColumnNotFound& e) { one("ColumnNotFound", "column", e.column); },
          [&](const LengthMismatch& e) {
            DebugRecord(out, "LengthMismatch").field("expected", e.expected).field("actual", e.actual).close();
          },
          [&](const SchemaMismatch& e) { one("SchemaMismatch", "message", e.message); },
          [&](const TypeMismatch& e) { one("TypeMismatch", "message", e.message); },
          [&](const CannotInferType& e) { one("CannotInferType", "column", e.column); },
          [&](const TypeInferenceFailed& e) {
            DebugRecord(out, "TypeInferenceFailed").field("column", e.column).field("message", e.message).close();
          },
          [&](const InvalidType& e) { one("InvalidType", "message", e.message); },
          [&](const InvalidCast& e) { DebugRecord(out, "InvalidCast").field("from", e.from).field("to", e.to).close(); },
          [&](const DefaultTypeMismatch& e) {
            DebugRecord(out, "DefaultTypeMismatch").field("field", e.field).field("message", e.message).close();
          },
          [&](const MissingRequiredField& e) { one("MissingRequiredField", "field", e.field); },
          [&](const UniqueViolation& e) {
            DebugRecord(out, "UniqueViolation").field("field", e.field).field("value", e.value).close();
          },
          [&](const CircularInheritance& e) { one("CircularInheritance", "path", e.path); },
          [&](const SchemaValidation& e) {
            DebugRecord(out, "SchemaValidation").field("message", e.message).field("errors", e.errors).close();
          },
          [&](const InvalidPatternAlias& e) { one("InvalidPatternAlias", "alias", e.alias); },
          [&](const ParseError& e) { one("ParseError", "message", e.message); },
          [&](const InvalidConfig& e) { one("InvalidConfig", "message", e.message); },
          [&](const NegativeWeight& e) { one("NegativeWeight", "column", e.column); },
          [&](const ConnectorError& e) { one("ConnectorError", "message", e.message); },
          [&](const UnsupportedOperation& e) { one("UnsupportedOperation", "message", e.message); },
          [&](const IoError& e) { debug_tuple(out, "IoError", e.error); },
      },
      error_);
  return out;
}

}  // namespace quivel
