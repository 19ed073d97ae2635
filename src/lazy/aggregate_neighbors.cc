#include "lazy/aggregate_neighbors.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <arrow/array.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/base/debug_text.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/base/overloaded.h"
#include "core/base/result.h"
#include "core/table/table_shape.h"
#include "core/graph/weftnet.h"
#include "core/query/expr.h"
#include "lazy/cell_reader.h"
#include "lazy/evaluate.h"
#include "lazy/expand.h"
#include "lazy/expr_type.h"
#include "lazy/value.h"
#include "lazy/value_array.h"
#include "core/table/reserved_columns.h"

namespace quivel::lazy {
namespace {

// One neighbour at a time: the edge's own columns first, then those of the node the edge leads
// to. Each column name is resolved once per aggregation, on first use, so a neighbour costs no
// schema search; the context belongs to one aggregation on one thread.
class NeighborRow final : public RowContext {
 public:
  explicit NeighborRow(const Weftnet& graph) : graph_(graph) {}
  NeighborRow(const NeighborRow&) = delete;
  NeighborRow& operator=(const NeighborRow&) = delete;

  void set(std::uint32_t edge_row, std::uint32_t node_row) {
    edge_row_ = edge_row;
    node_row_ = node_row;
  }

  Result<Value> column(const std::string& name) const override {
    const Source* source = nullptr;
    for (const auto& known : sources_) {
      if (known->name == name) source = known.get();
    }
    if (source == nullptr) source = resolve(name);
    if (source == nullptr) return WNError(WNError::ColumnNotFound{name});
    return source->reader->read(source->on_edge ? edge_row_ : node_row_);
  }

 private:
  struct Source {
    std::string name;  // the reader keeps a view of it
    std::shared_ptr<arrow::Array> array;
    bool on_edge = false;
    std::optional<CellReader> reader;
  };

  const Source* resolve(const std::string& name) const {
    auto source = std::make_unique<Source>();
    source->name = name;
    source->array = first_column(*graph_.edges().batch(), name);
    source->on_edge = source->array != nullptr;
    if (!source->on_edge) source->array = first_column(*graph_.nodes().batch(), name);
    if (!source->array) return nullptr;
    source->reader.emplace(*source->array, source->name);
    sources_.push_back(std::move(source));
    return sources_.back().get();
  }

  const Weftnet& graph_;
  std::uint32_t edge_row_ = 0;
  std::uint32_t node_row_ = 0;
  // Filled lazily from the const `column`; boxed so the readers' name views stay put.
  mutable std::vector<std::unique_ptr<Source>> sources_;
};

std::string column_name(const AggExpr& agg) {
  return std::visit(Overloaded{
                        [](const AggExpr::Count&) -> std::string { return "count"; },
                        [](const AggExpr::Sum&) -> std::string { return "sum"; },
                        [](const AggExpr::Mean&) -> std::string { return "mean"; },
                        [](const AggExpr::List&) -> std::string { return "list"; },
                        [](const AggExpr::First&) -> std::string { return "first"; },
                        [](const AggExpr::Last&) -> std::string { return "last"; },
                        [](const AggExpr::Alias& alias) { return alias.name; },
                    },
                    agg.agg);
}

Result<std::shared_ptr<arrow::DataType>> column_type(const Weftnet& graph, const AggExpr& agg) {
  if (agg.get_if<AggExpr::Count>()) return arrow::int64();
  if (agg.get_if<AggExpr::Mean>()) return arrow::float64();
  QV_ASSIGN_OR_RETURN(auto operand, infer_expr_type(*graph.edges().schema(), *graph.nodes().schema(), *agg.operand()));
  if (agg.get_if<AggExpr::List>()) return arrow::list(std::move(operand));
  // Integers are summed as Int64, so a sum of small integers cannot wrap at the column's width.
  if (agg.get_if<AggExpr::Sum>() && operand->id() == arrow::Type::INT8) return arrow::int64();
  return operand;
}

// The float total of ints and floats; `what` names the aggregate in the error for any other value.
Result<double> float_total(const std::vector<Value>& values, std::string_view what) {
  double total = 0.0;
  for (const auto& value : values) {
    if (const auto* integer = value.get_if<std::int64_t>()) {
      total += static_cast<double>(*integer);
    } else if (const auto* number = value.get_if<double>()) {
      total += *number;
    } else {
      return WNError(WNError::TypeMismatch{std::string(what) + " expects numeric values, got " + debug_string(value)});
    }
  }
  return total;
}

Result<Value> sum(const std::vector<Value>& values) {
  bool any_float = false;
  for (const auto& value : values) any_float = any_float || value.get_if<double>() != nullptr;
  if (any_float) {
    QV_ASSIGN_OR_RETURN(const double total, float_total(values, "sum"));
    return Value(total);
  }
  std::uint64_t total = 0;  // unsigned, so overflow wraps in two's complement without undefined behaviour
  for (const auto& value : values) {
    const auto* integer = value.get_if<std::int64_t>();
    if (integer == nullptr) return WNError(WNError::TypeMismatch{"sum expects int values, got " + debug_string(value)});
    total += static_cast<std::uint64_t>(*integer);
  }
  return Value(static_cast<std::int64_t>(total));
}

Result<Value> mean(const std::vector<Value>& values) {
  if (values.empty()) return Value();
  QV_ASSIGN_OR_RETURN(const double total, float_total(values, "mean"));
  return Value(total / static_cast<double>(values.size()));
}

Result<Value> reduce(const AggExpr& agg, std::vector<Value> values) {
  if (agg.get_if<AggExpr::Sum>()) return sum(values);
  if (agg.get_if<AggExpr::Mean>()) return mean(values);
  if (agg.get_if<AggExpr::List>()) return Value(std::move(values));
  if (values.empty()) return Value();
  if (agg.get_if<AggExpr::First>()) return std::move(values.front());
  return std::move(values.back());
}

// The aggregate of one node; `agg` has no alias layer.
// `of_type` flags the edge rows whose type is the aggregated one.
Result<Value> aggregate_for_node(const Weftnet& graph, std::optional<std::uint32_t> local,
                                 const std::vector<bool>& of_type, const AggExpr& agg, LocalNodeRows& node_rows,
                                 NeighborRow& neighbor) {
  const EdgeFrame& edges = graph.edges();
  const auto targets = local ? edges.out_neighbors(*local) : std::span<const std::uint32_t>();
  const auto rows = local ? edges.out_edge_ids(*local) : std::span<const std::uint32_t>();
  if (agg.get_if<AggExpr::Count>()) {
    std::int64_t count = 0;
    for (const std::uint32_t row : rows) count += of_type[row] ? 1 : 0;
    return Value(count);
  }
  std::vector<Value> values;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!of_type[rows[i]]) continue;
    QV_ASSIGN_OR_RETURN(const auto node_row, node_rows.row(targets[i]));
    neighbor.set(rows[i], node_row);
    QV_ASSIGN_OR_RETURN(auto value, evaluate(*agg.operand(), neighbor));
    if (!value.is_null()) values.push_back(std::move(value));
  }
  return reduce(agg, std::move(values));
}

// The local index of each row of the aggregated nodes. Rows of the graph's own node table are
// read off the graph's local-to-row bridge, inverted once; other tables' ids are looked up.
class LocalsOfRows {
 public:
  LocalsOfRows(const Weftnet& graph, const NodeFrame& nodes) : graph_(graph), nodes_(nodes) {
    if (nodes.batch() != graph.nodes().batch()) return;
    const auto rows = graph.local_node_rows();
    local_of_row_.assign(graph.node_count(), Weftnet::kNoRow);
    for (std::uint32_t local = 0; local < rows.size(); ++local) {
      if (rows[local] != Weftnet::kNoRow) local_of_row_[rows[local]] = local;
    }
  }

  std::optional<std::uint32_t> of(std::uint32_t row) const {
    if (local_of_row_.empty()) return graph_.edges().node_row_idx(nodes_.id_at(row));
    const std::uint32_t local = local_of_row_[row];
    return local == Weftnet::kNoRow ? std::nullopt : std::optional(local);
  }

 private:
  const Weftnet& graph_;
  const NodeFrame& nodes_;
  std::vector<std::uint32_t> local_of_row_;  // empty for another table
};

// A sum or mean of one numeric column read straight from its array: the same values, met in
// the same order, as evaluating the column on each neighbour, without a row context per edge.
class NumericColumnTotal {
 public:
  // The column `agg` sums or averages, when it is a plain Int8, Int64 or Float64 column (the
  // edge table's before the node table's, as the row context resolves names); else nothing.
  static std::optional<NumericColumnTotal> of(const Weftnet& graph, const AggExpr& agg) {
    if (!agg.get_if<AggExpr::Sum>() && !agg.get_if<AggExpr::Mean>()) return std::nullopt;
    const auto* column = agg.operand()->get_if<Expr::Col>();
    if (column == nullptr) return std::nullopt;
    auto array = first_column(*graph.edges().batch(), column->name);
    const bool on_edge = array != nullptr;
    if (!on_edge) array = first_column(*graph.nodes().batch(), column->name);
    if (!array) return std::nullopt;
    const auto type = array->type_id();
    if (type != arrow::Type::INT8 && type != arrow::Type::INT64 && type != arrow::Type::DOUBLE) return std::nullopt;
    return NumericColumnTotal(std::move(array), on_edge, agg.get_if<AggExpr::Mean>() != nullptr);
  }

  // Integer sums of an edge column, when every endpoint is a node (so no edge can fail): wrapping
  // addition does not depend on order, so the rows of the type are summed in row order, reading
  // the column sequentially, into one total per source local index.
  void sum_by_rows(const Weftnet& graph, std::span<const std::uint32_t> rows_of_type) {
    if (mean_ || !on_edge_ || array_->type_id() == arrow::Type::DOUBLE) return;
    const auto node_rows = graph.local_node_rows();
    if (std::find(node_rows.begin(), node_rows.end(), Weftnet::kNoRow) != node_rows.end()) return;
    const auto& sources = graph.edges().endpoint_locals().src;
    std::vector<std::uint64_t> totals(graph.edges().node_count(), 0);
    const auto add_rows = [&](const auto& values) {
      for (const std::uint32_t row : rows_of_type) {
        if (!values.IsNull(row)) totals[sources[row]] += static_cast<std::uint64_t>(std::int64_t{values.Value(row)});
      }
    };
    if (array_->type_id() == arrow::Type::INT8) {
      add_rows(static_cast<const arrow::Int8Array&>(*array_));
    } else {
      add_rows(static_cast<const arrow::Int64Array&>(*array_));
    }
    totals_by_local_ = std::move(totals);
  }

  Result<Value> for_node(const Weftnet& graph, std::optional<std::uint32_t> local, const std::vector<bool>& of_type,
                         LocalNodeRows& node_rows) const {
    if (!totals_by_local_.empty()) {
      return Value(static_cast<std::int64_t>(local ? totals_by_local_[*local] : 0));
    }
    const EdgeFrame& edges = graph.edges();
    const auto targets = local ? edges.out_neighbors(*local) : std::span<const std::uint32_t>();
    const auto rows = local ? edges.out_edge_ids(*local) : std::span<const std::uint32_t>();
    std::uint64_t int_total = 0;  // wraps in two's complement, as the general sum does
    double float_total = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!of_type[rows[i]]) continue;
      QV_ASSIGN_OR_RETURN(const auto node_row, node_rows.row(targets[i]));
      const std::int64_t cell = on_edge_ ? rows[i] : node_row;
      if (array_->IsNull(cell)) continue;
      ++count;
      switch (array_->type_id()) {
        case arrow::Type::INT8: {
          const std::int64_t value = static_cast<const arrow::Int8Array&>(*array_).Value(cell);
          int_total += static_cast<std::uint64_t>(value);
          float_total += static_cast<double>(value);
          break;
        }
        case arrow::Type::INT64: {
          const std::int64_t value = static_cast<const arrow::Int64Array&>(*array_).Value(cell);
          int_total += static_cast<std::uint64_t>(value);
          float_total += static_cast<double>(value);
          break;
        }
        default: float_total += static_cast<const arrow::DoubleArray&>(*array_).Value(cell); break;
      }
    }
    if (mean_) return count == 0 ? Value() : Value(float_total / static_cast<double>(count));
    // A float sum of no values is the integer 0, as the general sum gives.
    if (array_->type_id() == arrow::Type::DOUBLE && count > 0) return Value(float_total);
    return Value(static_cast<std::int64_t>(int_total));
  }

 private:
  NumericColumnTotal(std::shared_ptr<arrow::Array> array, bool on_edge, bool mean)
      : array_(std::move(array)), on_edge_(on_edge), mean_(mean) {}

  std::shared_ptr<arrow::Array> array_;
  bool on_edge_;
  bool mean_;
  std::vector<std::uint64_t> totals_by_local_;  // empty unless summed by rows
};

}  // namespace

Result<NodeFrame> aggregate_neighbors(const Weftnet& graph, const NodeFrame& nodes, std::string_view edge_type,
                                      const AggExpr& agg) {
  const std::string name = column_name(agg);
  const AggExpr& computed = agg.unaliased();
  QV_ASSIGN_OR_RETURN(const auto type, column_type(graph, computed));
  // One flag per edge row, from the type index, instead of a text comparison per edge.
  std::vector<bool> of_type(graph.edge_count());
  for (const std::uint32_t edge_row : graph.edges().rows_of_type(edge_type)) of_type[edge_row] = true;
  LocalNodeRows node_rows(graph);
  NeighborRow neighbor(graph);
  auto numeric = NumericColumnTotal::of(graph, computed);
  if (numeric) numeric->sum_by_rows(graph, graph.edges().rows_of_type(edge_type));
  std::vector<Value> values;
  values.reserve(nodes.num_rows());
  const LocalsOfRows locals(graph, nodes);
  for (std::uint32_t row = 0; row < nodes.num_rows(); ++row) {
    const auto local = locals.of(row);
    QV_ASSIGN_OR_RETURN(auto value, numeric ? numeric->for_node(graph, local, of_type, node_rows)
                                            : aggregate_for_node(graph, local, of_type, computed, node_rows, neighbor));
    values.push_back(std::move(value));
  }
  QV_ASSIGN_OR_RETURN(auto column, build_value_array(*type, values));
  const auto field = arrow::field(name, type);
  // The input rows are a valid node table already: only the new column's name needs checking.
  static constexpr std::array<std::string_view, 2> kReserved{kIdColumn, kLabelColumn};
  QV_TRY(check_user_column_names(arrow::Schema({field}), kReserved));
  const auto& input = *nodes.batch();
  QV_ASSIGN_OR_RETURN(auto batch, input.AddColumn(input.num_columns(), field, std::move(column)));
  return NodeFrame::from_valid_batch(std::move(batch));
}

}  // namespace quivel::lazy
