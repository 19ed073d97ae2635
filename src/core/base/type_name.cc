/*
 * Turns an Arrow data type into the name that messages and displays show, recursing through nested
 * and encoded types. type_name switches on the type id, and parametric types add their unit,
 * width, precision or scale. List-like, map, struct and union types render their child fields
 * through item_text, fields_text and append_field, which call type_name again for each field's
 * type. Field records are written with DebugRecord, and any id the switch does not name falls back
 * to Arrow's own ToString.
 */
#include "core/base/type_name.h"

#include <arrow/type.h>
#include <arrow/util/key_value_metadata.h>

#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"

namespace quivel {
namespace {

// Covers the four Arrow time units; any other value is a broken invariant and throws InternalFault
// instead of running off the end of a non-void function.
std::string_view unit_name(arrow::TimeUnit::type unit) {
  switch (unit) {
    case arrow::TimeUnit::SECOND: return "Second";
    case arrow::TimeUnit::MILLI: return "Millisecond";
    case arrow::TimeUnit::MICRO: return "Microsecond";
    case arrow::TimeUnit::NANO: return "Nanosecond";
  }
  throw InternalFault("unknown Arrow time unit");
}

void append_field(std::string& out, const arrow::Field& field) {
  DebugRecord record(out, "Field");
  record.field("name", field.name())
      .field("data_type", Bare{type_name(*field.type())})
      .field("nullable", field.nullable());
  // Metadata is written only when present and non-empty, so a field without it prints only name,
  // data_type and nullable.
  if (field.HasMetadata() && field.metadata()->size() > 0) {
    // A std::map orders the entries by key, so the text does not depend on the metadata's stored
    // order; on a repeated key, emplace keeps the first value.
    std::map<std::string, std::string> entries;
    for (int64_t i = 0; i < field.metadata()->size(); ++i) {
      entries.emplace(field.metadata()->key(i), field.metadata()->value(i));
    }
    record.field("metadata", entries);
  }
  record.close();
}

// The item of a list-like type: the bare type for the default item field, the field otherwise.
std::string item_text(const arrow::Field& item) {
  // All three conditions must hold for the short form: a nullable field named "item" with no
  // metadata gives List<Utf8>, while the same field made non-nullable prints as a full Field
  // record.
  if (item.name() == "item" && item.nullable() && !(item.HasMetadata() && item.metadata()->size() > 0)) {
    return type_name(*item.type());
  }
  std::string out;
  append_field(out, item);
  return out;
}

std::string fields_text(const arrow::FieldVector& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Fields are joined by ", " with no trailing separator; an empty vector yields an empty
    // string, so a struct with no fields prints Struct([]).
    if (i > 0) out += ", ";
    append_field(out, *fields[i]);
  }
  return out;
}

}  // namespace

std::string type_name(const arrow::DataType& type) {
  using arrow::Type;
  switch (type.id()) {
    case Type::NA: return "Null";
    case Type::BOOL: return "Boolean";
    case Type::INT8: return "Int8";
    case Type::INT16: return "Int16";
    case Type::INT32: return "Int32";
    case Type::INT64: return "Int64";
    case Type::UINT8: return "UInt8";
    case Type::UINT16: return "UInt16";
    case Type::UINT32: return "UInt32";
    case Type::UINT64: return "UInt64";
    case Type::HALF_FLOAT: return "Float16";
    case Type::FLOAT: return "Float32";
    case Type::DOUBLE: return "Float64";
    case Type::STRING: return "Utf8";
    case Type::LARGE_STRING: return "LargeUtf8";
    case Type::STRING_VIEW: return "Utf8View";
    case Type::BINARY: return "Binary";
    case Type::LARGE_BINARY: return "LargeBinary";
    case Type::BINARY_VIEW: return "BinaryView";
    // A byte width of 16 prints FixedSizeBinary(16).
    case Type::FIXED_SIZE_BINARY:
      return "FixedSizeBinary(" +
             std::to_string(static_cast<const arrow::FixedSizeBinaryType&>(type).byte_width()) + ")";
    case Type::DATE32: return "Date32";
    case Type::DATE64: return "Date64";
    case Type::TIME32:
      return "Time32(" + std::string(unit_name(static_cast<const arrow::Time32Type&>(type).unit())) + ")";
    case Type::TIME64:
      return "Time64(" + std::string(unit_name(static_cast<const arrow::Time64Type&>(type).unit())) + ")";
    case Type::TIMESTAMP: {
      const auto& ts = static_cast<const arrow::TimestampType&>(type);
      // An empty timezone counts as no zone, giving Timestamp(Microsecond, None); otherwise the
      // zone's debug_string goes inside Some(...).
      std::string zone = ts.timezone().empty() ? "None" : "Some(" + debug_string(ts.timezone()) + ")";
      return "Timestamp(" + std::string(unit_name(ts.unit())) + ", " + zone + ")";
    }
    case Type::DURATION:
      return "Duration(" + std::string(unit_name(static_cast<const arrow::DurationType&>(type).unit())) + ")";
    case Type::INTERVAL_MONTHS: return "Interval(YearMonth)";
    case Type::INTERVAL_DAY_TIME: return "Interval(DayTime)";
    case Type::INTERVAL_MONTH_DAY_NANO: return "Interval(MonthDayNano)";
    case Type::DECIMAL32:
    case Type::DECIMAL64:
    case Type::DECIMAL128:
    // The four decimal widths share one branch, and bit_width supplies the number: a Decimal128
    // with precision 10 and scale 2 prints Decimal128(10, 2).
    case Type::DECIMAL256: {
      const auto& decimal = static_cast<const arrow::DecimalType&>(type);
      return "Decimal" + std::to_string(decimal.bit_width()) + "(" + std::to_string(decimal.precision()) +
             ", " + std::to_string(decimal.scale()) + ")";
    }
    // A list-like type has one child field, its item, which item_text renders.
    case Type::LIST: return "List<" + item_text(*type.field(0)) + ">";
    case Type::LARGE_LIST: return "LargeList<" + item_text(*type.field(0)) + ">";
    case Type::LIST_VIEW: return "ListView<" + item_text(*type.field(0)) + ">";
    case Type::LARGE_LIST_VIEW: return "LargeListView<" + item_text(*type.field(0)) + ">";
    // A list of three Float32 items in the default item field prints FixedSizeList<Float32, 3>.
    case Type::FIXED_SIZE_LIST:
      return "FixedSizeList<" + item_text(*type.field(0)) + ", " +
             std::to_string(static_cast<const arrow::FixedSizeListType&>(type).list_size()) + ">";
    // For a map, field(0) is its entries field, so it prints bare only if it passes item_text's
    // default-item test; otherwise it prints as a Field record.
    case Type::MAP: return "Map<" + item_text(*type.field(0)) + ">";
    case Type::STRUCT: return "Struct([" + fields_text(type.fields()) + "])";
    case Type::SPARSE_UNION: return "Union(Sparse, [" + fields_text(type.fields()) + "])";
    case Type::DENSE_UNION: return "Union(Dense, [" + fields_text(type.fields()) + "])";
    case Type::DICTIONARY: {
      const auto& dict = static_cast<const arrow::DictionaryType&>(type);
      // Dictionary and run-end-encoded types recurse into both component types, as in
      // Dictionary(Int32, Utf8).
      return "Dictionary(" + type_name(*dict.index_type()) + ", " + type_name(*dict.value_type()) + ")";
    }
    case Type::RUN_END_ENCODED: {
      const auto& ree = static_cast<const arrow::RunEndEncodedType&>(type);
      return "RunEndEncoded(" + type_name(*ree.run_end_type()) + ", " + type_name(*ree.value_type()) + ")";
    }
    case Type::EXTENSION: return "Extension(" + type.ToString() + ")";
    // Any id not named above uses Arrow's own text unchanged.
    default: return type.ToString();
  }
}

}  // namespace quivel
