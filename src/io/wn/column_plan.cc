#include "io/wn/column_plan.h"

#include <optional>

#include <absl/container/flat_hash_map.h>
#include <arrow/type.h>

#include "core/base/result.h"
#include "core/base/type_name.h"
#include "core/schema/schema.h"
#include "io/wn/parser.h"

namespace quivel::io {
namespace {

using DataTypePtr = std::shared_ptr<arrow::DataType>;

DataTypePtr list_of(DataTypePtr item) { return arrow::list(arrow::field("item", std::move(item), true)); }

/// The declared types of some keys, folded over field lists: a key keeps the type of the first
/// field of its name in each list when every list that declares it agrees, and no type otherwise.
class DeclaredTypes {
 public:
  explicit DeclaredTypes(const std::vector<std::string_view>& keys) : types_(keys.size()), conflicts_(keys.size()) {
    for (std::size_t i = 0; i < keys.size(); ++i) index_.emplace(keys[i], i);
  }

  void add(const std::vector<FieldDef>& fields) {
    std::vector<bool> seen(types_.size());
    for (const FieldDef& field : fields) {
      const auto found = index_.find(field.name);
      if (found == index_.end() || seen[found->second]) continue;
      const std::size_t key = found->second;
      seen[key] = true;
      if (!types_[key]) {
        types_[key] = field.field_type;
      } else if (!(*types_[key] == field.field_type)) {
        conflicts_[key] = true;
      }
    }
  }

  /// The agreed types, in the order of the keys.
  std::vector<std::optional<WNType>> take() && {
    for (std::size_t key = 0; key < types_.size(); ++key) {
      if (conflicts_[key]) types_[key].reset();
    }
    return std::move(types_);
  }

 private:
  absl::flat_hash_map<std::string_view, std::size_t> index_;
  std::vector<std::optional<WNType>> types_;
  std::vector<bool> conflicts_;
};

/// What planning learns of one key while it walks the declarations.
struct KeyState {
  std::string_view name;
  DataTypePtr inferred;
  std::size_t values = 0;  // declarations holding a non-null value
  std::optional<WNError> error;
  std::uint32_t scalar_kinds = 0;  // bit per value alternative already merged into `inferred`
};

/// Plans the columns of `decls`. `declared_types(keys)` gives the declared types of the keys
/// without any value; it runs only when there are such keys.
template <class Decl, class DeclaredLookup>
Result<std::vector<ColumnPlan>> plan_columns(const std::vector<Decl>& decls, DeclaredLookup declared_types) {
  std::vector<KeyState> keys;
  absl::flat_hash_map<std::string_view, std::size_t> key_index;
  for (const Decl& decl : decls) {
    for (const auto& [key, value] : decl.props) {
      const auto [slot, added] = key_index.try_emplace(key, keys.size());
      if (added) keys.push_back(KeyState{key, nullptr, 0, std::nullopt, 0});
      KeyState& state = keys[slot->second];
      if (value.is_null() || state.error) continue;
      ++state.values;
      // Merging is idempotent for scalars: a kind merged once changes nothing when it comes again.
      const std::uint32_t kind_bit = 1u << value.value.index();
      const bool is_list = std::holds_alternative<WNValue::List>(value.value);
      if (!is_list && (state.scalar_kinds & kind_bit) != 0) continue;
      if (!is_list) state.scalar_kinds |= kind_bit;
      Result<DataTypePtr> type = infer_value_type(value, key);
      if (type.ok() && state.inferred) type = merge_data_types(state.inferred, *type, key);
      if (type.ok()) {
        state.inferred = std::move(type).value();
      } else {
        state.error = std::move(type).error();
      }
    }
  }
  std::vector<std::string_view> untyped;
  for (const KeyState& state : keys) {
    if (!state.inferred && !state.error) untyped.push_back(state.name);
  }
  std::vector<std::optional<WNType>> declared;
  if (!untyped.empty()) declared = declared_types(untyped);
  std::vector<ColumnPlan> plans;
  plans.reserve(keys.size());
  std::size_t next_untyped = 0;
  for (KeyState& state : keys) {
    if (state.error) return std::move(*state.error);
    ColumnPlan plan{std::string(state.name), state.inferred, state.values < decls.size()};
    if (!plan.data_type) {
      const std::optional<WNType>& type = declared[next_untyped++];
      if (!type) return WNError(WNError::CannotInferType{plan.name});
      QV_ASSIGN_OR_RETURN(plan.data_type, type->to_arrow_dtype());
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

}  // namespace

Result<std::vector<ColumnPlan>> infer_node_columns(const ParsedWnDocument& document) {
  // Every declared label counts, carried by a node or not; one that does not resolve leaves
  // every key without a declared type. Each label's fields are folded in and dropped, so
  // memory follows the longest chain of parents, not all of them together.
  return plan_columns(document.nodes, [&](const std::vector<std::string_view>& keys) {
    DeclaredTypes declared(keys);
    for (const auto& [label, schema] : document.schema.node_schemas) {
      Result<std::vector<FieldDef>> fields = document.schema.resolved_fields(label);
      if (!fields.ok()) return std::vector<std::optional<WNType>>(keys.size());
      declared.add(*fields);
    }
    return std::move(declared).take();
  });
}

Result<std::vector<ColumnPlan>> infer_edge_columns(const ParsedWnDocument& document) {
  return plan_columns(document.edges, [&](const std::vector<std::string_view>& keys) {
    DeclaredTypes declared(keys);
    for (const auto& [edge_type, schema] : document.schema.edge_schemas) declared.add(schema.fields);
    return std::move(declared).take();
  });
}

Result<DataTypePtr> infer_value_type(const WNValue& value, std::string_view column) {
  switch (value.value.index()) {
    case 0: return arrow::null();
    case 1: return arrow::utf8();
    case 2: return arrow::int64();
    case 3: return arrow::float64();
    case 4: return arrow::boolean();
    case 5: return arrow::date32();
    case 6: return arrow::timestamp(arrow::TimeUnit::MICRO);
    case 7: {
      DataTypePtr item;
      for (const WNValue& element : std::get<WNValue::List>(value.value)) {
        if (element.is_null()) continue;
        QV_ASSIGN_OR_RETURN(DataTypePtr type, infer_value_type(element, column));
        if (item) {
          QV_ASSIGN_OR_RETURN(item, merge_data_types(item, type, column));
        } else {
          item = std::move(type);
        }
      }
      if (!item) return WNError(WNError::CannotInferType{std::string(column)});
      return list_of(std::move(item));
    }
    default:
      return WNError(WNError::UnsupportedOperation{"object property columns are not supported in SER-004: " +
                                           std::string(column)});
  }
}

Result<DataTypePtr> merge_data_types(const DataTypePtr& a, const DataTypePtr& b, std::string_view column) {
  if (a->Equals(*b)) return a;
  if (a->id() == arrow::Type::NA) return b;
  if (b->id() == arrow::Type::NA) return a;
  const auto numeric = [](const arrow::DataType& type) {
    return type.id() == arrow::Type::INT64 || type.id() == arrow::Type::DOUBLE;
  };
  if (numeric(*a) && numeric(*b)) return arrow::float64();
  if (a->id() == arrow::Type::LIST && b->id() == arrow::Type::LIST) {
    QV_ASSIGN_OR_RETURN(DataTypePtr item, merge_data_types(a->field(0)->type(), b->field(0)->type(), column));
    return list_of(std::move(item));
  }
  return WNError(WNError::TypeInferenceFailed{std::string(column),
                                      "cannot merge inferred types " + type_name(*a) + " and " + type_name(*b)});
}

}  // namespace quivel::io
