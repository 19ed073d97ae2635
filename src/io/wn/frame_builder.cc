/*
 * Converts a parsed `.wn` document into Arrow node and edge tables and then a graph. to_weftnet
 * first bounds the cost of label inheritance, then builds the nodes and the edges. Each table
 * checks property values against the declared fields and takes its user column types from the
 * column plans. It writes the reserved columns first, then one array per plan. build_column maps
 * each Arrow type to a Slot and appends every declaration's property value. Arrow statuses become
 * WNError through checked.
 */
#include "io/wn/frame_builder.h"

#include <optional>

#include <absl/container/flat_hash_map.h>
#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"
#include "core/base/type_name.h"
#include "core/schema/schema.h"
#include "core/schema/wn_type.h"
#include "io/wn/column_plan.h"
#include "io/wn/date_literal.h"
#include "io/wn/parser.h"

namespace quivel::io {
namespace {

using ArrayPtr = std::shared_ptr<arrow::Array>;

/// The value types a column can be built of, with the name a mismatch message shows.
enum class Slot { Boolean, Int64, Float64, Timestamp, Date32, Utf8 };

// Indexed by the Slot's numeric value, so kNames must stay in the enum's declaration order.
std::string_view slot_name(Slot slot) {
  constexpr std::string_view kNames[] = {"Boolean", "Int64", "Float64", "Timestamp(Microsecond)", "Date32", "Utf8"};
  return kNames[static_cast<int>(slot)];
}

// list_item turns off Date32 and Timestamp, so lists of dates have no slot. A timestamp also needs
// microseconds and no time zone. Any other id, nested lists included, returns nullopt.
std::optional<Slot> slot_of(const arrow::DataType& type, bool list_item) {
  switch (type.id()) {
    case arrow::Type::BOOL: return Slot::Boolean;
    case arrow::Type::INT64: return Slot::Int64;
    case arrow::Type::DOUBLE: return Slot::Float64;
    case arrow::Type::STRING: return Slot::Utf8;
    case arrow::Type::DATE32: return list_item ? std::nullopt : std::optional(Slot::Date32);
    case arrow::Type::TIMESTAMP: {
      const auto& timestamp = static_cast<const arrow::TimestampType&>(type);
      if (list_item || timestamp.unit() != arrow::TimeUnit::MICRO || !timestamp.timezone().empty()) return std::nullopt;
      return Slot::Timestamp;
    }
    default: return std::nullopt;
  }
}

WNError type_build_error(std::string_view name, std::string_view expected, const WNValue& value) {
  return WNError(WNError::TypeMismatch{"column " + std::string(name) + " expected " + std::string(expected) + ", got " +
                               debug_string(value)});
}

Result<void> checked(const arrow::Status& status) {
  if (!status.ok()) return WNError::from_arrow(status);
  return {};
}

/// Appends a non-null value to the builder of `slot`; `expected` names the column's type in
/// the mismatch message.
Result<void> append_value(Slot slot, arrow::ArrayBuilder& builder, const WNValue& value, std::string_view name,
                          std::string_view expected) {
  const auto& v = value.value;
  switch (slot) {
    case Slot::Boolean:
      if (const bool* flag = std::get_if<bool>(&v)) return checked(static_cast<arrow::BooleanBuilder&>(builder).Append(*flag));
      break;
    case Slot::Int64:
      if (const auto* integer = std::get_if<std::int64_t>(&v)) {
        return checked(static_cast<arrow::Int64Builder&>(builder).Append(*integer));
      }
      break;
    // Float64 columns also take integers, widened to double, because merged Int64 and Float64
    // values share one column.
    case Slot::Float64:
      if (const double* number = std::get_if<double>(&v)) return checked(static_cast<arrow::DoubleBuilder&>(builder).Append(*number));
      if (const auto* integer = std::get_if<std::int64_t>(&v)) {
        return checked(static_cast<arrow::DoubleBuilder&>(builder).Append(static_cast<double>(*integer)));
      }
      break;
    case Slot::Utf8:
      if (const auto* text = std::get_if<std::string>(&v)) return checked(static_cast<arrow::StringBuilder&>(builder).Append(*text));
      break;
    // Date text is parsed here, so an impossible date fails the build with its ParseError rather
    // than a TypeMismatch.
    case Slot::Date32:
      if (const auto* date = std::get_if<WNValue::Date>(&v)) {
        QV_ASSIGN_OR_RETURN(const DateParts parts, parse_date_parts(date->text));
        return checked(static_cast<arrow::Date32Builder&>(builder).Append(days_from_civil(parts.year, parts.month, parts.day)));
      }
      break;
    case Slot::Timestamp:
      if (const auto* date_time = std::get_if<WNValue::DateTime>(&v)) {
        QV_ASSIGN_OR_RETURN(const std::int64_t micros, parse_datetime_micros(date_time->text));
        return checked(static_cast<arrow::TimestampBuilder&>(builder).Append(micros));
      }
      break;
  }
  // Reached when the value's variant does not fit the slot, e.g. a string in an Int64 column.
  return type_build_error(name, expected, value);
}

const WNValue* find_prop(const WNValue::Object& props, const std::string& name) {
  const auto found = props.find(name);
  return found == props.end() ? nullptr : &found->second;
}

template <class Decl>
Result<ArrayPtr> build_column(std::string_view name, const std::shared_ptr<arrow::DataType>& data_type,
                              const std::vector<Decl>& decls) {
  const auto length = static_cast<std::int64_t>(decls.size());
  // A Null-typed column gets all-null slots without looking at any property value.
  if (data_type->id() == arrow::Type::NA) {
    QV_ASSIGN_OR_RETURN(ArrayPtr nulls, arrow::MakeArrayOfNull(arrow::null(), length));
    return nulls;
  }
  const bool is_list = data_type->id() == arrow::Type::LIST;
  // For a list the slot comes from the item type, so a list of Utf8 appends its items through the
  // Utf8 slot.
  const std::optional<Slot> slot = slot_of(is_list ? *data_type->field(0)->type() : *data_type, is_list);
  if (!slot) {
    return WNError(WNError::UnsupportedOperation{"SER-004 frame builder does not support column " + std::string(name) +
                                         " with type " + type_name(*data_type) + " yet"});
  }
  const std::string expected = is_list ? "List<" + std::string(slot_name(*slot)) + ">" : std::string(slot_name(*slot));
  std::unique_ptr<arrow::ArrayBuilder> builder;
  QV_TRY(arrow::MakeBuilder(arrow::default_memory_pool(), data_type, &builder));
  // Reserves one outer slot per declaration; list items are not reserved and grow as they are
  // appended.
  QV_TRY(builder->Reserve(length));
  // items aliases the list builder's child builder, so appending to it fills the list opened by
  // Append on the outer builder.
  arrow::ArrayBuilder& items = is_list ? *static_cast<arrow::ListBuilder&>(*builder).value_builder() : *builder;
  const std::string key(name);
  for (const Decl& decl : decls) {
    const WNValue* value = find_prop(decl.props, key);
    // Absent and null properties give the same null slot, so the table cannot tell them apart.
    if (value == nullptr || value->is_null()) {
      QV_TRY(builder->AppendNull());
      continue;
    }
    if (!is_list) {
      QV_TRY(append_value(*slot, *builder, *value, name, expected));
      continue;
    }
    const auto* list = std::get_if<WNValue::List>(&value->value);
    if (list == nullptr) return type_build_error(name, expected, *value);
    // Append opens a new list slot; the items appended next belong to it until the next Append or
    // Finish.
    QV_TRY(static_cast<arrow::ListBuilder&>(*builder).Append());
    for (const WNValue& item : *list) {
      // A null item stays a null entry inside the list, unlike a null property, which nulls the
      // whole slot.
      if (item.is_null()) {
        QV_TRY(items.AppendNull());
      } else {
        QV_TRY(append_value(*slot, items, item, name, expected));
      }
    }
  }
  ArrayPtr array;
  QV_TRY(builder->Finish(&array));
  return array;
}

// The builder copies each text, so the views from text_column need only live until this returns.
Result<ArrayPtr> string_column(const std::vector<std::string_view>& texts) {
  arrow::StringBuilder builder;
  QV_TRY(builder.Reserve(static_cast<std::int64_t>(texts.size())));
  for (const std::string_view text : texts) QV_TRY(builder.Append(text));
  ArrayPtr array;
  QV_TRY(builder.Finish(&array));
  return array;
}

template <class Decl, class Text>
Result<ArrayPtr> text_column(const std::vector<Decl>& decls, Text text_of) {
  std::vector<std::string_view> texts;
  texts.reserve(decls.size());
  for (const Decl& decl : decls) texts.push_back(text_of(decl));
  return string_column(texts);
}

/// The plans' fields and arrays after the reserved ones.
template <class Decl>
Result<void> add_user_columns(const std::vector<ColumnPlan>& plans, const std::vector<Decl>& decls,
                              arrow::FieldVector& fields, std::vector<ArrayPtr>& arrays) {
  // Fields and arrays are pushed in plan order, keeping the two vectors parallel after the
  // reserved columns already in them.
  for (const ColumnPlan& plan : plans) {
    fields.push_back(arrow::field(plan.name, plan.data_type, plan.nullable));
    QV_ASSIGN_OR_RETURN(ArrayPtr array, build_user_array(plan.name, plan.data_type, decls));
    arrays.push_back(std::move(array));
  }
  return {};
}

/// What resolving every declared label costs, all labels together: each label counts itself,
/// its parents and the fields of all of them. Counted up to `limit`; each label's chain is walked
/// until a label already counted, an undeclared parent or a cycle, so the count costs O(labels).
std::uint64_t resolution_cost(const Schema& schema, std::uint64_t limit) {
  // Maps a label name to its own cost plus its parents' costs, capped at limit; the views point
  // into the schema's names.
  absl::flat_hash_map<std::string_view, std::uint64_t> chain_cost;  // of a label and its parents
  std::uint64_t total = 0;
  for (const auto& [label, declared] : schema.node_schemas) {
    std::vector<const NodeSchema*> walk;
    absl::flat_hash_map<std::string_view, bool> on_walk;
    std::uint64_t above = 0;
    for (const NodeSchema* at = &declared; at != nullptr;) {
      if (const auto known = chain_cost.find(at->name); known != chain_cost.end()) {
        above = known->second;
        break;
      }
      // A label met twice in one walk means a cycle; the walk stops and only the labels gathered
      // so far are costed.
      if (!on_walk.emplace(at->name, true).second) break;  // a cycle: resolution refuses it
      walk.push_back(at);
      at = at->parent ? schema.node_schema(*at->parent) : nullptr;
    }
    // Costs are filled in from the topmost gathered label down. Example: A with 2 fields under B
    // with 3 fields and no parent costs B 1+3=4 and A 4+1+2=7, 11 in total. The total is the same
    // in either visiting order, since a later walk stops at the known B.
    for (auto step = walk.rbegin(); step != walk.rend(); ++step) {
      // Capping at limit keeps the sums from overflowing and still suffices for the caller's
      // greater-than test.
      above = std::min(above + 1 + (*step)->fields.size(), limit);
      chain_cost.emplace((*step)->name, above);
    }
    total = std::min(total + chain_cost.at(label), limit);
  }
  return total;
}

}  // namespace

Result<void> validate_props_against_field_defs(const WNValue::Object& props, const std::vector<FieldDef>& fields,
                                                std::string_view context) {
  for (const auto& [key, value] : props) {
    for (const FieldDef& field : fields) {
      if (field.name != key) continue;
      if (!wn_value_matches_type(value, field.field_type)) {
        return WNError(WNError::TypeMismatch{std::string(context) + ": property " + key + " does not match declared type " +
                                     debug_string(field.field_type)});
      }
      // Only the first field with the property's name is checked; the break skips any later field
      // of that name.
      break;
    }
  }
  return {};
}

Result<ArrayPtr> build_user_array(std::string_view name, const std::shared_ptr<arrow::DataType>& data_type,
                                  const std::vector<ParsedNodeDecl>& decls) {
  return build_column(name, data_type, decls);
}

Result<ArrayPtr> build_user_array(std::string_view name, const std::shared_ptr<arrow::DataType>& data_type,
                                  const std::vector<ParsedEdgeDecl>& decls) {
  return build_column(name, data_type, decls);
}

Result<ArrayPtr> build_labels_array(const std::vector<ParsedNodeDecl>& decls) {
  auto items = std::make_shared<arrow::StringBuilder>();
  arrow::ListBuilder builder(arrow::default_memory_pool(), items);
  QV_TRY(builder.Reserve(static_cast<std::int64_t>(decls.size())));
  for (const ParsedNodeDecl& decl : decls) {
    QV_TRY(builder.Append());
    for (const std::string& label : decl.labels) QV_TRY(items->Append(label));
  }
  ArrayPtr array;
  QV_TRY(builder.Finish(&array));
  return array;
}

Result<NodeFrame> to_node_frame(const ParsedWnDocument& document) {
  const Schema& schema = document.schema;
  // With no labels declared, validation is skipped and every property passes.
  if (!schema.node_schemas.empty()) {
    // Each label resolves once; its result (fields or error) is the same for every node.
    absl::flat_hash_map<std::string_view, Result<std::vector<FieldDef>>> resolved;
    for (const ParsedNodeDecl& decl : document.nodes) {
      for (const std::string& label : decl.labels) {
        // Labels without a declaration are not validated.
        if (schema.node_schema(label) == nullptr) continue;
        auto found = resolved.find(label);
        // Results are cached by label, errors included, so each label is resolved once and a
        // failing label is reported at the first node that carries it.
        if (found == resolved.end()) found = resolved.emplace(label, schema.resolved_fields(label)).first;
        // A label whose fields cannot be resolved fails the whole table, not only this node.
        if (!found->second.ok()) return found->second.error();
        QV_TRY(validate_props_against_field_defs(decl.props, found->second.value(), "node " + decl.id + ":" + label));
      }
    }
  }
  // Planning runs after validation, so a value that breaks a declared field reports a TypeMismatch
  // before any column inference error.
  QV_ASSIGN_OR_RETURN(const std::vector<ColumnPlan> plans, infer_node_columns(document));
  // The reserved columns come first and cannot be null; user columns follow in plan order.
  arrow::FieldVector fields = {arrow::field("_id", arrow::utf8(), false),
                               arrow::field("_label", arrow::list(arrow::field("item", arrow::utf8(), true)), false)};
  std::vector<ArrayPtr> arrays;
  QV_ASSIGN_OR_RETURN(ArrayPtr ids, text_column(document.nodes, [](const ParsedNodeDecl& decl) -> std::string_view {
                        return decl.id;
                      }));
  arrays.push_back(std::move(ids));
  QV_ASSIGN_OR_RETURN(ArrayPtr labels, build_labels_array(document.nodes));
  arrays.push_back(std::move(labels));
  QV_TRY(add_user_columns(plans, document.nodes, fields, arrays));
  return NodeFrame::from_record_batch(
      arrow::RecordBatch::Make(arrow::schema(std::move(fields)), static_cast<std::int64_t>(document.nodes.size()),
                               std::move(arrays)));
}

Result<EdgeFrame> to_edge_frame(const ParsedWnDocument& document) {
  if (!document.schema.edge_schemas.empty()) {
    for (const ParsedEdgeDecl& decl : document.edges) {
      const EdgeSchema* edge_schema = document.schema.edge_schema(decl.edge_type);
      // Edges whose type is not declared are not validated.
      if (edge_schema == nullptr) continue;
      QV_TRY(validate_props_against_field_defs(decl.props, edge_schema->fields,
                                               "edge " + decl.src + " -[" + decl.edge_type + "]-> " + decl.dst));
    }
  }
  QV_ASSIGN_OR_RETURN(const std::vector<ColumnPlan> plans, infer_edge_columns(document));
  arrow::FieldVector fields = {arrow::field("_src", arrow::utf8(), false), arrow::field("_dst", arrow::utf8(), false),
                               arrow::field("_type", arrow::utf8(), false),
                               arrow::field("_direction", arrow::int8(), false)};
  std::vector<ArrayPtr> arrays;
  const auto& edges = document.edges;
  QV_ASSIGN_OR_RETURN(ArrayPtr sources, text_column(edges, [](const ParsedEdgeDecl& e) -> std::string_view { return e.src; }));
  QV_ASSIGN_OR_RETURN(ArrayPtr targets, text_column(edges, [](const ParsedEdgeDecl& e) -> std::string_view { return e.dst; }));
  QV_ASSIGN_OR_RETURN(ArrayPtr types,
                      text_column(edges, [](const ParsedEdgeDecl& e) -> std::string_view { return e.edge_type; }));
  // Reserve covers every edge, which is what makes UnsafeAppend valid below; each direction is
  // stored as its int8 value.
  arrow::Int8Builder directions;
  QV_TRY(directions.Reserve(static_cast<std::int64_t>(edges.size())));
  for (const ParsedEdgeDecl& edge : edges) directions.UnsafeAppend(static_cast<std::int8_t>(edge.direction));
  ArrayPtr direction_array;
  QV_TRY(directions.Finish(&direction_array));
  // Assigned as a whole so the array order matches the four reserved fields above.
  arrays = {std::move(sources), std::move(targets), std::move(types), std::move(direction_array)};
  QV_TRY(add_user_columns(plans, edges, fields, arrays));
  return EdgeFrame::from_record_batch(arrow::RecordBatch::Make(
      arrow::schema(std::move(fields)), static_cast<std::int64_t>(edges.size()), std::move(arrays)));
}

Result<Weftnet> to_weftnet(const ParsedWnDocument& document) {
  const Schema& schema = document.schema;
  // Planning and validation resolve every declared label; long chains of parents would make
  // that quadratic in the text, so the labels and fields all labels resolve through are bounded.
  if (resolution_cost(schema, kMaxInheritance + 1) > kMaxInheritance) {
    return WNError(WNError::ParseError{"the declared labels inherit more than " + std::to_string(kMaxInheritance) +
                                       " parent labels and fields in total"});
  }
  std::shared_ptr<const Schema> attached;
  // A null schema pointer is passed when no label or edge type is declared.
  if (!schema.node_schemas.empty() || !schema.edge_schemas.empty()) attached = std::make_shared<const Schema>(schema);
  // Nodes are built before edges, so a node table error is reported first.
  QV_ASSIGN_OR_RETURN(NodeFrame nodes, to_node_frame(document));
  QV_ASSIGN_OR_RETURN(EdgeFrame edges, to_edge_frame(document));
  return Weftnet::new_with_schema(std::move(nodes), std::move(edges), std::move(attached), true);
}

}  // namespace quivel::io
