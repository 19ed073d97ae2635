#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <arrow/type_fwd.h>

#include "core/schema/fwd.h"

namespace quivel {

/// The declared type of a schema field. Kinds in their fixed order; `List` and `Optional` own
/// one inner type, the other kinds carry nothing. A plain value: copying copies the inner types
/// deeply, and two types are equal when they have the same kind at every level.
class WNType {
 public:
  enum class Kind : std::uint8_t { String, Int, Float, Bool, Date, DateTime, Duration, Any, List, Optional };

  /// A kind without an inner type; `List` and `Optional` are built by `list` and `optional`
  /// (passing them here is an internal fault).
  explicit WNType(Kind kind);
  static WNType list(WNType inner);
  static WNType optional(WNType inner);

  WNType(const WNType& other);
  WNType& operator=(const WNType& other);
  WNType(WNType&&) noexcept = default;
  WNType& operator=(WNType&&) noexcept = default;
  ~WNType() = default;

  Kind kind() const { return kind_; }
  /// The inner type of `List` and `Optional`; null for every other kind.
  const WNType* inner() const { return inner_.get(); }
  /// This type with every enclosing `Optional` removed: Optional(Optional(Int)) gives Int.
  const WNType& unwrapped() const;

  /// Refuses the nestings the columns cannot represent, innermost first: an `Optional` directly
  /// inside a `List` ("List(Optional(T)) is not supported") or inside an `Optional`
  /// ("Optional(Optional(T)) is not supported"), both as `SchemaMismatch`.
  Result<void> validate() const;

  /// The Arrow type of a column of this type, after `validate`: String and Any Utf8, Int Int64,
  /// Float Float64, Bool Boolean, Date Date32, DateTime Timestamp(microsecond, no zone), Duration
  /// Duration(microsecond), List(T) a list of T whose item field is the nullable "item", and
  /// Optional(T) the type of T (nullability is not part of an Arrow type).
  Result<std::shared_ptr<arrow::DataType>> to_arrow_dtype() const;

  friend bool operator==(const WNType& a, const WNType& b);

 private:
  WNType(Kind kind, std::unique_ptr<WNType> inner) : kind_(kind), inner_(std::move(inner)) {}

  Kind kind_;
  std::unique_ptr<WNType> inner_;
};

/// The kind's name: "String", ..., "List", "Optional".
std::string_view kind_name(WNType::Kind kind);

/// `Int`, `List(Optional(Int))`.
void debug_append(std::string& out, const WNType& type);

}  // namespace quivel
