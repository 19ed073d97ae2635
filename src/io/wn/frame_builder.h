#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/graph/weftnet.h"
#include "core/schema/field_def.h"
#include "core/schema/wn_value.h"
#include "io/fwd.h"

namespace quivel::io {

/// The most parent labels and fields that the declared node labels of one document may resolve
/// through, all labels together: each label counts itself, its parents and all their fields.
inline constexpr std::uint64_t kMaxInheritance = 1'000'000;

/// The graph of a parsed document: the node table, then the edge table, then
/// `Weftnet::new_with_schema` with validation on. The document's schema is attached when it
/// declares a label or an edge type (a namespace map alone is dropped). The first error wins:
/// property values that do not fit the declared fields of their label or edge type, the column
/// plans and arrays, the table checks, dangling edges, then the schema validation's findings.
/// Missing properties are null slots; declared defaults are not filled in. A schema whose labels
/// resolve through more than `kMaxInheritance` labels and fields is refused first (`ParseError`).
Result<Weftnet> to_weftnet(const ParsedWnDocument& document);

/// `_id`, `_label` and one column per node plan, checked by `NodeFrame::from_record_batch`.
Result<NodeFrame> to_node_frame(const ParsedWnDocument& document);
/// `_src`, `_dst`, `_type`, `_direction` and one column per edge plan.
Result<EdgeFrame> to_edge_frame(const ParsedWnDocument& document);

/// Refuses the first property, in key order, whose field is declared and whose value does not
/// fit it: `TypeMismatch` "{context}: property {} does not match declared type {}". Undeclared
/// properties pass.
Result<void> validate_props_against_field_defs(const WNValue::Object& props, const std::vector<FieldDef>& fields,
                                                std::string_view context);

/// One column of `data_type` with a slot per declaration: the value of property `name`, null
/// when absent or null. A value of the wrong kind is `TypeMismatch` "column {} expected {}, got
/// {}"; a type without a builder (Duration, lists of dates or lists, ...) is
/// `UnsupportedOperation`; a bad date or date-time is its `ParseError`.
Result<std::shared_ptr<arrow::Array>> build_user_array(std::string_view name,
                                                       const std::shared_ptr<arrow::DataType>& data_type,
                                                       const std::vector<ParsedNodeDecl>& decls);
Result<std::shared_ptr<arrow::Array>> build_user_array(std::string_view name,
                                                       const std::shared_ptr<arrow::DataType>& data_type,
                                                       const std::vector<ParsedEdgeDecl>& decls);

/// The `_label` column: each node's labels as written, never a null list.
Result<std::shared_ptr<arrow::Array>> build_labels_array(const std::vector<ParsedNodeDecl>& decls);

}  // namespace quivel::io
