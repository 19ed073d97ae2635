/*
 * Turns executor values back into one Arrow array of a declared target type. build_value_array
 * dispatches on the type: flat columns go to build_leaves and list columns to build_lists, each
 * instantiated with an Arrow builder. Both append nulls directly and hand every other value to the
 * append_leaf overload for that builder, which reports whether the value fits. The first value
 * that does not fit stops the build with a TypeMismatch naming the expected type and the value.
 */
#include "lazy/value_array.h"

#include <string>
#include <string_view>

#include <arrow/array/builder_binary.h>
#include <arrow/array/builder_nested.h>
#include <arrow/array/builder_primitive.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"
#include "core/base/type_name.h"
#include "lazy/value.h"

namespace quivel::lazy {
namespace {

// Each overload appends a non-null value that fits the builder's type and answers false for one
// that does not, leaving the builder unchanged.
arrow::Result<bool> append_leaf(arrow::BooleanBuilder& builder, const Value& value) {
  const auto* flag = value.get_if<bool>();
  if (!flag) return false;
  ARROW_RETURN_NOT_OK(builder.Append(*flag));
  return true;
}

// Only integer values fit, and no range check is made: 300 is stored as 44, and -129 as 127.
arrow::Result<bool> append_leaf(arrow::Int8Builder& builder, const Value& value) {
  const auto* integer = value.get_if<std::int64_t>();
  if (!integer) return false;
  // Conversion to a narrower signed type keeps the low eight bits (two's complement).
  ARROW_RETURN_NOT_OK(builder.Append(static_cast<std::int8_t>(*integer)));
  return true;
}

arrow::Result<bool> append_leaf(arrow::Int64Builder& builder, const Value& value) {
  const auto* integer = value.get_if<std::int64_t>();
  if (!integer) return false;
  ARROW_RETURN_NOT_OK(builder.Append(*integer));
  return true;
}

arrow::Result<bool> append_leaf(arrow::DoubleBuilder& builder, const Value& value) {
  if (const auto* number = value.get_if<double>()) {
    ARROW_RETURN_NOT_OK(builder.Append(*number));
    return true;
  }
  // Integers are also accepted here and converted to double. The integer builders, by contrast,
  // accept no floats.
  if (const auto* integer = value.get_if<std::int64_t>()) {
    ARROW_RETURN_NOT_OK(builder.Append(static_cast<double>(*integer)));
    return true;
  }
  return false;
}

arrow::Result<bool> append_leaf(arrow::StringBuilder& builder, const Value& value) {
  const auto* text = value.get_if<std::string>();
  if (!text) return false;
  ARROW_RETURN_NOT_OK(builder.Append(*text));
  return true;
}

// The message reads, for example, "expected Boolean aggregation result, got Int(1)".
WNError mismatch(std::string_view expected, std::string_view what, const Value& value) {
  return WNError(WNError::TypeMismatch{"expected " + std::string(expected) + " " + std::string(what) + ", got " +
                                       debug_string(value)});
}

template <class Builder>
Result<std::shared_ptr<arrow::Array>> build_leaves(const std::vector<Value>& values, std::string_view type_text) {
  Builder builder;
  // Reserve counts entries only. The string builder still grows its character buffer as texts are
  // appended.
  QV_TRY(builder.Reserve(static_cast<std::int64_t>(values.size())));
  for (const auto& value : values) {
    if (value.is_null()) {
      QV_TRY(builder.AppendNull());
      continue;
    }
    // Arrow failures inside append_leaf come back as errors through the macro. A false result
    // means only that the value's type does not fit.
    QV_ASSIGN_OR_RETURN(const bool fits, append_leaf(builder, value));
    if (!fits) return mismatch(type_text, "aggregation result", value);
  }
  QV_ASSIGN_OR_RETURN(auto array, builder.Finish());
  return array;
}

template <class ItemBuilder>
Result<std::shared_ptr<arrow::Array>> build_lists(const std::vector<Value>& values, std::string_view item_text) {
  // The item builder is shared with the list builder, so every item appended to it belongs to the
  // list slot opened last.
  auto items = std::make_shared<ItemBuilder>();
  // The list type is derived from the item builder: 32-bit offsets, nullable item field "item".
  arrow::ListBuilder builder(arrow::default_memory_pool(), items);
  QV_TRY(builder.Reserve(static_cast<std::int64_t>(values.size())));
  for (const auto& value : values) {
    if (value.is_null()) {
      QV_TRY(builder.AppendNull());
      continue;
    }
    const auto* list = value.get_if<Value::List>();
    if (!list) return mismatch("List<" + std::string(item_text) + ">", "aggregation result", value);
    // Append opens a new list slot that holds the items appended until the next slot. An empty
    // list yields a slot with no items.
    QV_TRY(builder.Append());
    for (const auto& item : *list) {
      if (item.is_null()) {
        QV_TRY(items->AppendNull());
        continue;
      }
      QV_ASSIGN_OR_RETURN(const bool fits, append_leaf(*items, item));
      // A misfit item ends the whole build; the partly built arrays are dropped, and only the
      // error is returned.
      if (!fits) return mismatch(item_text, "list item", item);
    }
  }
  QV_ASSIGN_OR_RETURN(auto array, builder.Finish());
  return array;
}

}  // namespace

Result<std::shared_ptr<arrow::Array>> build_value_array(const arrow::DataType& target,
                                                       const std::vector<Value>& values) {
  switch (target.id()) {
    case arrow::Type::BOOL: return build_leaves<arrow::BooleanBuilder>(values, "Boolean");
    case arrow::Type::INT8: return build_leaves<arrow::Int8Builder>(values, "Int8");
    case arrow::Type::INT64: return build_leaves<arrow::Int64Builder>(values, "Int64");
    case arrow::Type::DOUBLE: return build_leaves<arrow::DoubleBuilder>(values, "Float64");
    case arrow::Type::STRING: return build_leaves<arrow::StringBuilder>(values, "Utf8");
    case arrow::Type::LIST:
      // The LIST id means target is an arrow::ListType, so the downcast holds. Only the item
      // type's id is read, so lists of Boolean or Int8 fall through to the unsupported error.
      switch (static_cast<const arrow::ListType&>(target).value_type()->id()) {
        case arrow::Type::STRING: return build_lists<arrow::StringBuilder>(values, "Utf8");
        case arrow::Type::INT64: return build_lists<arrow::Int64Builder>(values, "Int64");
        case arrow::Type::DOUBLE: return build_lists<arrow::DoubleBuilder>(values, "Float64");
        default: break;
      }
      break;
    default: break;
  }
  return WNError(WNError::UnsupportedOperation{"aggregation result type " + type_name(target) +
                                               " is not implemented yet"});
}

}  // namespace quivel::lazy
