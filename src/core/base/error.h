#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/base/error_kinds.h"
#include "core/base/fwd.h"

namespace quivel {

// Declaring the kinds of `error_kinds.h`: each row becomes a plain struct holding its fields, its
// name and template, and a visitor over its fields by name.
#define QV_KIND_FIELD_DECLARE(type, name) type name;
#define QV_KIND_FIELD_VISIT(type, name) visit(std::string_view(#name), name);
#define QV_KIND_FOR_EACH_1(M, a) M a
#define QV_KIND_FOR_EACH_2(M, a, b) M a M b
#define QV_KIND_FOR_EACH_3(M, a, b, c) M a M b M c
#define QV_KIND_FOR_EACH_4(M, a, b, c, d) M a M b M c M d
#define QV_KIND_FOR_EACH_PICK(_1, _2, _3, _4, NAME, ...) NAME
#define QV_KIND_FOR_EACH(M, ...)                                                                      \
  QV_KIND_FOR_EACH_PICK(__VA_ARGS__, QV_KIND_FOR_EACH_4, QV_KIND_FOR_EACH_3, QV_KIND_FOR_EACH_2, \
                        QV_KIND_FOR_EACH_1, unused)(M, __VA_ARGS__)
#define QV_KIND_MEMBERS(Kind, message_template, ...)                  \
  QV_KIND_FOR_EACH(QV_KIND_FIELD_DECLARE, __VA_ARGS__)                \
  static constexpr std::string_view kName = #Kind;                    \
  static constexpr std::string_view kTemplate = message_template;     \
  template <class Visit>                                              \
  void for_each_field(Visit&& visit) const {                          \
    QV_KIND_FOR_EACH(QV_KIND_FIELD_VISIT, __VA_ARGS__)                \
  }
#define QV_DECLARE_FINDING_KIND(Kind, message_template, ...) \
  struct Kind {                                              \
    QV_KIND_MEMBERS(Kind, message_template, __VA_ARGS__)     \
  };
#define QV_DECLARE_ERROR_KIND(Kind, exception, message_template, ...)        \
  struct Kind {                                                              \
    QV_KIND_MEMBERS(Kind, message_template, __VA_ARGS__)                     \
    static constexpr ExceptionClass kException = ExceptionClass::exception;  \
  };
#define QV_LIST_KIND(Kind, ...) , Kind

// The variant of a kind list written `void, A, B, ...` (the leading `void` absorbs the comma the
// list macro writes before each kind).
template <class Ignored, class... Kinds>
struct VariantOfKinds {
  using type = std::variant<Kinds...>;
};

/// One finding of schema validation: one of the kinds of `QV_SCHEMA_FINDING_KINDS`, each a
/// struct of that name with the row's fields. `kind()` is the kind's row in that table.
class SchemaValidationError {
 public:
  QV_SCHEMA_FINDING_KINDS(QV_DECLARE_FINDING_KIND)

  using Variant = VariantOfKinds<void QV_SCHEMA_FINDING_KINDS(QV_LIST_KIND)>::type;

  template <class Alternative>
  SchemaValidationError(Alternative alternative) : finding_(std::move(alternative)) {}

  std::size_t kind() const { return finding_.index(); }
  const Variant& finding() const { return finding_; }

  /// The kind's name, as in the table.
  std::string_view name() const;
  /// The finding's message text: the kind's template with its fields inserted.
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

/// The one error type of the library: one of the kinds of `QV_WN_ERROR_KINDS`, each a struct of
/// that name with the row's fields. The message is the kind's template with its fields inserted;
/// the Python layer raises the kind's exception class. `kind()` is the kind's row in the table.
class WNError {
 public:
  QV_WN_ERROR_KINDS(QV_DECLARE_ERROR_KIND)

  using Variant = VariantOfKinds<void QV_WN_ERROR_KINDS(QV_LIST_KIND)>::type;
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

  /// The kind's name, as in the table.
  std::string_view name() const;
  /// The Python exception class of the kind.
  ExceptionClass exception_class() const;
  /// The message the user reads: the kind's template with its fields inserted.
  std::string message() const;
  /// `Kind { field: "value", ... }`; seen only inside internal-fault texts.
  std::string debug_text() const;

 private:
  Variant error_;
};

#undef QV_KIND_FIELD_DECLARE
#undef QV_KIND_FIELD_VISIT
#undef QV_KIND_FOR_EACH_1
#undef QV_KIND_FOR_EACH_2
#undef QV_KIND_FOR_EACH_3
#undef QV_KIND_FOR_EACH_4
#undef QV_KIND_FOR_EACH_PICK
#undef QV_KIND_FOR_EACH
#undef QV_KIND_MEMBERS
#undef QV_DECLARE_FINDING_KIND
#undef QV_DECLARE_ERROR_KIND
#undef QV_LIST_KIND

void debug_append(std::string& out, const IoFailure& failure);
void debug_append(std::string& out, const SchemaValidationError& finding);

}  // namespace quivel
