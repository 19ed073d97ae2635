#pragma once

#include <cstdint>
#include <string_view>

// The one table of error kinds. Each row gives a kind's name, the Python exception it raises, its
// message template and its fields; `error.h` makes the kind's struct and the error variant from
// it, `error.cc` its message and debug text, the Python layer its exception. Adding a kind is
// adding a row.
//
// A template inserts a field's text where it names the field in braces: texts as they are,
// integers in decimal, an I/O failure as its own message. A field is `(type, name)`; a kind has
// one to four.

namespace quivel {

/// The Python exception class an error kind raises.
enum class ExceptionClass : std::uint8_t { ValueError, TypeError, KeyError, RuntimeError, NotImplementedError, OSError };

}  // namespace quivel

/// The kinds of `WNError` in their fixed order: X(Kind, ExceptionClass, template, fields...).
#define QV_WN_ERROR_KINDS(X)                                                                                     \
  X(MissingReservedColumn, ValueError, "missing reserved column: {column}", (std::string, column))               \
  X(ReservedColumnType, TypeError, "reserved column has wrong type: {column}, expected {expected}, got {actual}", \
    (std::string, column), (std::string, expected), (std::string, actual))                                       \
  X(ReservedColumnName, ValueError, "reserved column name is not allowed for user data: {column}",               \
    (std::string, column))                                                                                       \
  X(DuplicateNodeId, ValueError, "duplicate node id: {id}", (std::string, id))                                   \
  X(NodeNotFound, KeyError, "node not found: {id}", (std::string, id))                                           \
  X(EdgeNotFound, KeyError, "edge not found: {id}", (std::string, id))                                           \
  X(DanglingEdge, ValueError, "dangling edge: {src} -> {dst}", (std::string, src), (std::string, dst))           \
  X(InvalidDirection, ValueError, "invalid direction value: {value}", (std::int64_t, value))                     \
  X(ColumnNotFound, KeyError, "column not found: {column}", (std::string, column))                               \
  X(LengthMismatch, ValueError, "length mismatch: expected {expected}, got {actual}", (std::uint64_t, expected), \
    (std::uint64_t, actual))                                                                                     \
  X(SchemaMismatch, ValueError, "schema mismatch: {message}", (std::string, message))                            \
  X(TypeMismatch, TypeError, "type mismatch: {message}", (std::string, message))                                 \
  X(CannotInferType, TypeError, "cannot infer type for column: {column}", (std::string, column))                 \
  X(TypeInferenceFailed, TypeError, "type inference failed for column {column}: {message}",                      \
    (std::string, column), (std::string, message))                                                               \
  X(InvalidType, TypeError, "invalid type: {message}", (std::string, message))                                   \
  X(InvalidCast, TypeError, "invalid cast: {from} -> {to}", (std::string, from), (std::string, to))              \
  X(DefaultTypeMismatch, TypeError, "default value type mismatch for field {field}: {message}",                  \
    (std::string, field), (std::string, message))                                                                \
  X(MissingRequiredField, ValueError, "missing required field: {field}", (std::string, field))                   \
  X(UniqueViolation, ValueError, "unique constraint violation: {field}={value}", (std::string, field),           \
    (std::string, value))                                                                                        \
  X(CircularInheritance, ValueError, "circular inheritance detected: {path}", (std::string, path))               \
  X(SchemaValidation, ValueError, "{message}", (std::string, message),                                           \
    (std::vector<SchemaValidationError>, errors))                                                                \
  X(InvalidPatternAlias, KeyError, "invalid pattern alias: {alias}", (std::string, alias))                       \
  X(ParseError, ValueError, "parse error: {message}", (std::string, message))                                    \
  X(InvalidConfig, ValueError, "invalid config: {message}", (std::string, message))                              \
  X(NegativeWeight, ValueError, "negative weight encountered in column: {column}", (std::string, column))        \
  X(ConnectorError, RuntimeError, "connector error: {message}", (std::string, message))                          \
  X(UnsupportedOperation, NotImplementedError, "unsupported operation: {message}", (std::string, message))       \
  X(IoError, OSError, "{error}", (IoFailure, error))

/// The kinds of `SchemaValidationError` (findings of schema validation) in their fixed order:
/// X(Kind, template, fields...). The edge templates print the edge type between source and
/// destination although it is declared last.
#define QV_SCHEMA_FINDING_KINDS(X)                                                                          \
  X(UndefinedNodeLabel, "node {node_id} uses undefined label {label}", (std::string, node_id),              \
    (std::string, label))                                                                                   \
  X(UndefinedEdgeType, "edge {src} -[{edge_type}]-> {dst} uses undefined edge type", (std::string, src),    \
    (std::string, dst), (std::string, edge_type))                                                           \
  X(MissingRequiredNodeField, "node {node_id}:{label} is missing required field {field}",                   \
    (std::string, node_id), (std::string, label), (std::string, field))                                     \
  X(MissingRequiredEdgeField, "edge {src} -[{edge_type}]-> {dst} is missing required field {field}",        \
    (std::string, src), (std::string, dst), (std::string, edge_type), (std::string, field))                 \
  X(NodeFieldTypeMismatch, "node label {label} field {field} expected {expected}, got {actual}",            \
    (std::string, label), (std::string, field), (std::string, expected), (std::string, actual))             \
  X(EdgeFieldTypeMismatch, "edge type {edge_type} field {field} expected {expected}, got {actual}",         \
    (std::string, edge_type), (std::string, field), (std::string, expected), (std::string, actual))         \
  X(UniqueViolation, "{scope} violates unique field {field}={value}", (std::string, scope),                 \
    (std::string, field), (std::string, value))
