#pragma once

#include <string>

#include <arrow/type_fwd.h>

namespace quivel {

/// The name messages and displays show for an Arrow data type: `Utf8`, `LargeUtf8`, `Int64`,
/// `Float64`, `Boolean`, `Date32`, `Timestamp(Microsecond, None)`, `Dictionary(Int32, Utf8)`,
/// `List<Utf8>` for a list whose item field is the default nullable "item", and
/// `List<Field { name: "x", data_type: Utf8, nullable: false }>` for any other item field.
std::string type_name(const arrow::DataType& type);

}  // namespace quivel
