#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/base/fwd.h"

namespace quivel {

/// One finding of schema validation. Kinds are declared in their fixed order; `kind()` is the
/// position of the alternative. The edge templates print the edge type between source and
/// destination although it is declared last.
class SchemaValidationError {
 public:
  struct UndefinedNodeLabel { std::string node_id, label; };
  struct UndefinedEdgeType { std::string src, dst, edge_type; };
  struct MissingRequiredNodeField { std::string node_id, label, field; };
  struct MissingRequiredEdgeField { std::string src, dst, edge_type, field; };
  struct NodeFieldTypeMismatch { std::string label, field, expected, actual; };
  struct EdgeFieldTypeMismatch { std::string edge_type, field, expected, actual; };
  struct UniqueViolation { std::string scope, field, value; };

  using Variant = std::variant<UndefinedNodeLabel, UndefinedEdgeType, MissingRequiredNodeField,
                               MissingRequiredEdgeField, NodeFieldTypeMismatch,
                               EdgeFieldTypeMismatch, UniqueViolation>;

  template <class Alternative>
  SchemaValidationError(Alternative alternative) : finding_(std::move(alternative)) {}

  std::size_t kind() const { return finding_.index(); }
  const Variant& finding() const { return finding_; }

  /// The finding's message text.
  std::string message() const;
  /// `Kind { field: "value", ... }`.
  std::string debug_text() const;

 private:
  Variant finding_;
};

/// The failure kind of an I/O error. Only the kinds the library tells apart are named.
enum class IoErrorKind : std::uint8_t { NotFound, PermissionDenied, AlreadyExists, InvalidData, Other };

/// An I/O failure: an operating-system error or a wrapped error of another library (Arrow, zstd,
/// JSON, ...). Its message is the failure's own text, unchanged.
struct IoFailure {
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;
  int os_code = 0;              // errno of an operating-system failure, 0 otherwise
  bool wraps_library = false;   // true for a wrapped Arrow (or other library) error

  /// An operating-system failure from errno; its message is the system's description followed
  /// by " (os error N)".
  static IoFailure from_errno(int code);
};

/// The one error type of the library: a kind and its fields. The message of each kind is built
/// from a fixed template; `kind()` is the kind's position, which the Python layer maps to an
/// exception class.
class WNError {
 public:
  struct MissingReservedColumn { std::string column; };
  struct ReservedColumnType { std::string column, expected, actual; };
  struct ReservedColumnName { std::string column; };
  struct DuplicateNodeId { std::string id; };
  struct NodeNotFound { std::string id; };
  struct EdgeNotFound { std::string id; };
  struct DanglingEdge { std::string src, dst; };
  struct InvalidDirection { std::int8_t value; };
  struct ColumnNotFound { std::string column; };
  struct LengthMismatch { std::uint64_t expected, actual; };
  struct SchemaMismatch { std::string message; };
  struct TypeMismatch { std::string message; };
  struct CannotInferType { std::string column; };
  struct TypeInferenceFailed { std::string column, message; };
  struct InvalidType { std::string message; };
  struct InvalidCast { std::string from, to; };
  struct DefaultTypeMismatch { std::string field, message; };
  struct MissingRequiredField { std::string field; };
  struct UniqueViolation { std::string field, value; };
  struct CircularInheritance { std::string path; };
  struct SchemaValidation { std::string message; std::vector<SchemaValidationError> errors; };
  struct InvalidPatternAlias { std::string alias; };
  struct ParseError { std::string message; };
  struct InvalidConfig { std::string message; };
  struct NegativeWeight { std::string column; };
  struct ConnectorError { std::string message; };
  struct UnsupportedOperation { std::string message; };
  struct IoError { IoFailure error; };

  using Variant =
      std::variant<MissingReservedColumn, ReservedColumnType, ReservedColumnName, DuplicateNodeId,
                   NodeNotFound, EdgeNotFound, DanglingEdge, InvalidDirection, ColumnNotFound,
                   LengthMismatch, SchemaMismatch, TypeMismatch, CannotInferType,
                   TypeInferenceFailed, InvalidType, InvalidCast, DefaultTypeMismatch,
                   MissingRequiredField, UniqueViolation, CircularInheritance, SchemaValidation,
                   InvalidPatternAlias, ParseError, InvalidConfig, NegativeWeight, ConnectorError,
                   UnsupportedOperation, IoError>;
  static constexpr std::size_t kKindCount = std::variant_size_v<Variant>;

  template <class Alternative>
  WNError(Alternative alternative) : error_(std::move(alternative)) {}

  /// An Arrow failure as `IoError` of kind Other wrapping the Arrow error's text.
  static WNError from_arrow(const arrow::Status& status);
  /// Folds findings into one `SchemaValidation` error whose message lists the first ten.
  static WNError schema_validation(std::vector<SchemaValidationError> findings);

  std::size_t kind() const { return error_.index(); }
  const Variant& error() const { return error_; }
  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&error_); }

  /// The message the user reads: the kind's template with its fields inserted.
  std::string message() const;
  /// `Kind { field: "value", ... }`; seen only inside internal-fault texts.
  std::string debug_text() const;

 private:
  Variant error_;
};

void debug_append(std::string& out, const IoFailure& failure);
void debug_append(std::string& out, const SchemaValidationError& finding);

}  // namespace quivel
