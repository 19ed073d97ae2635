/*
 * Implements the schema field type: construction that keeps `List` and `Optional` paired with an
 * inner type, deep copies, structural equality, nesting validation, mapping to Arrow column types
 * and debug text. `to_arrow_dtype` runs `validate` first, so its recursive mapping can assume that
 * every inner type is present and supported.
 */
#include "core/schema/wn_type.h"

#include <array>

#include <arrow/type.h>

#include "core/base/internal_fault.h"
#include "core/base/result.h"

namespace quivel {
namespace {

bool has_inner(WNType::Kind kind) { return kind == WNType::Kind::List || kind == WNType::Kind::Optional; }

}  // namespace

WNType::WNType(Kind kind) : kind_(kind) {
  QV_CHECK(!has_inner(kind), "List and Optional types need an inner type");
}

WNType WNType::list(WNType inner) { return WNType(Kind::List, std::make_unique<WNType>(std::move(inner))); }

WNType WNType::optional(WNType inner) {
  return WNType(Kind::Optional, std::make_unique<WNType>(std::move(inner)));
}

WNType::WNType(const WNType& other)
    : kind_(other.kind_), inner_(other.inner_ ? std::make_unique<WNType>(*other.inner_) : nullptr) {}

// The deep copy is built before anything is assigned, so if copying throws, this value keeps its
// old inner chain.
WNType& WNType::operator=(const WNType& other) {
  if (this != &other) *this = WNType(other);
  return *this;
}

// The loop relies on every `Optional` owning an inner type, which the constructors guarantee.
const WNType& WNType::unwrapped() const {
  const WNType* type = this;
  while (type->kind_ == Kind::Optional) type = type->inner_.get();
  return *type;
}

Result<void> WNType::validate() const {
  if (!has_inner(kind_)) return {};
  // The inner type is checked first so that the innermost unsupported nesting is the one named.
  QV_TRY(inner_->validate());
  // Only an `Optional` directly inside is refused here; a deeper one, as in
  // List(List(Optional(Int))), was already reported by the inner call.
  if (inner_->kind_ != Kind::Optional) return {};
  return WNError(WNError::SchemaMismatch{kind_ == Kind::List ? "List(Optional(T)) is not supported"
                                                             : "Optional(Optional(T)) is not supported"});
}

Result<std::shared_ptr<arrow::DataType>> WNType::to_arrow_dtype() const {
  QV_TRY(validate());
  // After validation every inner type maps without failing, so the recursion needs no checks.
  auto arrow_type = [](const WNType& type, const auto& self) -> std::shared_ptr<arrow::DataType> {
    switch (type.kind_) {
      case Kind::String:
      case Kind::Any:
        return arrow::utf8();
      case Kind::Int:
        return arrow::int64();
      case Kind::Float:
        return arrow::float64();
      case Kind::Bool:
        return arrow::boolean();
      case Kind::Date:
        return arrow::date32();
      case Kind::DateTime:
        return arrow::timestamp(arrow::TimeUnit::MICRO);
      case Kind::Duration:
        return arrow::duration(arrow::TimeUnit::MICRO);
      case Kind::List:
        // Nesting recurses level by level: List(List(Int)) becomes a list of a list of Int64, each
        // item field nullable.
        return arrow::list(arrow::field("item", self(*type.inner_, self), /*nullable=*/true));
      case Kind::Optional:
        return self(*type.inner_, self);
    }
    throw InternalFault("unknown WNType kind");
  };
  return arrow_type(*this, arrow_type);
}

bool operator==(const WNType& a, const WNType& b) {
  if (a.kind_ != b.kind_) return false;
  // Equal kinds mean both types have an inner type or neither does, so `b`'s inner is dereferenced
  // only when it exists.
  return !a.inner_ || *a.inner_ == *b.inner_;
}

std::string_view kind_name(WNType::Kind kind) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "String", "Int", "Float", "Bool", "Date", "DateTime", "Duration", "Any", "List", "Optional"};
  // Indexes by the enum's numeric value, so the names must stay in the enum's declaration order.
  return kNames[static_cast<std::size_t>(kind)];
}

void debug_append(std::string& out, const WNType& type) {
  out += kind_name(type.kind());
  if (const WNType* inner = type.inner()) {
    out += '(';
    debug_append(out, *inner);
    out += ')';
  }
}

}  // namespace quivel
