/*
 * Implements the graph's construction, endpoint check, neighbourhood queries and subgraph
 * extraction over one node table and one edge table. `make` joins the tables and runs
 * `validate_edge_endpoints`, which looks up the node row of every local index once. When all of
 * them are found, it stores them in the once-cell that `local_node_rows` would otherwise fill
 * lazily on the pool. Queries map an id to its local index through `local_of_node` and then walk
 * the edge table's adjacency. Each subgraph operation reduces to ascending node rows plus the kept
 * nodes' local indices; `induced_by_rows` gathers the kept edge rows through a bitmap before the
 * table kernels copy the rows.
 */
#include "core/graph/weftnet.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <string>
#include <utility>

#include <absl/container/flat_hash_set.h>
#include <arrow/array/array_binary.h>
#include <arrow/array/array_nested.h>
#include <arrow/array/array_primitive.h>
#include <arrow/array/builder_primitive.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/collaborative_call_once.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/graph/adjacency.h"
#include "core/graph/graph_validation.h"
#include "core/base/result.h"
#include "core/table/reserved_columns.h"
#include "core/table/table_shape.h"

namespace quivel {

// Shared through a shared pointer by a graph and its copies, so the node row of each local index
// is computed at most once for all of them; the flag guards the single fill of `rows`.
struct Weftnet::LocalRowsCell {
  tbb::collaborative_once_flag once;
  std::vector<std::uint32_t> rows;
};

Weftnet::Weftnet(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema)
    : nodes_(std::move(nodes)),
      edges_(std::move(edges)),
      schema_(std::move(schema)),
      local_rows_(std::make_shared<LocalRowsCell>()) {}

std::vector<std::uint32_t> Weftnet::look_up_local_rows() const {
  // One slot per local index of the edge table; a slot whose id has no node row gets `kNoRow`.
  std::vector<std::uint32_t> rows(edges_.node_count());
  // Each index is an independent lookup into tables nobody changes.
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, edges_.node_count()), [&](const auto& range) {
    for (std::uint32_t local = range.begin(); local < range.end(); ++local) {
      rows[local] = nodes_.row_index(edges_.node_id_at(local)).value_or(kNoRow);
    }
  });
  return rows;
}

std::span<const std::uint32_t> Weftnet::local_node_rows() const {
  // The first callers run the lookup and later ones get the stored vector; TBB's collaborative
  // call lets threads waiting on the flag join the lookup's parallel work. When
  // `validate_edge_endpoints` already filled the cell, the lambda never runs.
  tbb::collaborative_call_once(local_rows_->once, [this] { local_rows_->rows = look_up_local_rows(); });
  return local_rows_->rows;
}

Result<Weftnet> Weftnet::make(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema) {
  Weftnet graph(std::move(nodes), std::move(edges), std::move(schema));
  QV_TRY(graph.validate_edge_endpoints());
  return graph;
}

Weftnet Weftnet::make_unchecked(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema) {
  return Weftnet(std::move(nodes), std::move(edges), std::move(schema));
}

Result<Weftnet> Weftnet::new_with_schema(NodeFrame nodes, EdgeFrame edges, std::shared_ptr<const Schema> schema,
                                         bool validate) {
  QV_ASSIGN_OR_RETURN(auto graph, make(std::move(nodes), std::move(edges), std::move(schema)));
  // The dangling-edge check in `make` has already passed at this point, so skipping schema
  // validation still leaves the endpoints checked.
  if (!validate || !graph.schema_) return graph;
  auto findings = validate_graph(graph);
  if (!findings.empty()) return WNError::schema_validation(std::move(findings));
  return graph;
}

Result<void> Weftnet::validate_edge_endpoints() const {
  QV_ASSIGN_OR_RETURN(const auto src, edge_string_column(edges_, kSrcColumn));
  QV_ASSIGN_OR_RETURN(const auto dst, edge_string_column(edges_, kDstColumn));

  // Each distinct endpoint is looked up once, and the rows found are kept for walks to use; the
  // edge rows are walked only to name the first edge with an unknown endpoint.
  auto rows = look_up_local_rows();
  // Rows are published only when every endpoint was found. If the cell was already filled, the
  // call does nothing and these rows are discarded.
  if (std::find(rows.begin(), rows.end(), kNoRow) == rows.end()) {
    tbb::collaborative_call_once(local_rows_->once, [&] { local_rows_->rows = std::move(rows); });
    return {};
  }
  // Slow path, taken only when some endpoint is unknown: the rows are walked in order so the error
  // names the first offending edge. For example, with edges A->B and C->X where X is unknown, the
  // result is `DanglingEdge{"C","X"}`.
  const auto known = [&](std::string_view id) { return nodes_.row_index(id).has_value(); };
  for (std::uint32_t row = 0; row < edges_.num_rows(); ++row) {
    const std::string_view source = src->GetView(row);
    const std::string_view destination = dst->GetView(row);
    if (!known(source) || !known(destination)) {
      return WNError(WNError::DanglingEdge{std::string(source), std::string(destination)});
    }
  }
  return {};
}

Result<std::shared_ptr<arrow::StringArray>> edge_string_column(const EdgeFrame& edges, std::string_view name) {
  return string_array(*edges.batch(), name);
}

Result<std::shared_ptr<arrow::Int8Array>> edge_direction_codes(const EdgeFrame& edges) {
  // A null result means the column is absent, which is reported before the type check.
  auto column = edges.column(kDirectionColumn);
  if (!column) return WNError(WNError::MissingReservedColumn{kDirectionColumn});
  if (column->type_id() != arrow::Type::INT8) {
    return WNError(WNError::ReservedColumnType{kDirectionColumn, "Int8", "non-Int8 array"});
  }
  return std::static_pointer_cast<arrow::Int8Array>(std::move(column));
}

std::shared_ptr<arrow::ListArray> node_label_lists(const NodeFrame& nodes) {
  // A column that is not a list casts to null, so it fails the check just as a list of non-Utf8
  // values does.
  auto labels = std::dynamic_pointer_cast<arrow::ListArray>(nodes.column(kLabelColumn));
  QV_CHECK(labels != nullptr && labels->value_type()->id() == arrow::Type::STRING,
           "validated NodeFrame must contain List<Utf8> _label");
  return labels;
}

namespace {

std::vector<std::string_view> ids_of(const Weftnet& graph, std::span<const std::uint32_t> locals) {
  std::vector<std::string_view> ids;
  ids.reserve(locals.size());
  // Each id is a view into the edge table's endpoint data, not a copy.
  for (const std::uint32_t local : locals) ids.push_back(graph.local_to_id(local));
  return ids;
}

// Sorts rows into the ascending, distinct list the subgraph builder takes.
void sort_unique(std::vector<std::uint32_t>& rows) {
  // For example, {5,2,5} becomes {2,5}, the ascending and distinct form that `induced_by_rows`
  // requires.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

}  // namespace

Result<std::optional<std::uint32_t>> Weftnet::local_of_node(std::string_view id) const {
  // The row check runs first, so an unknown id is `NodeNotFound`, while a known node without edges
  // yields an empty optional.
  if (!id_to_row(id)) return WNError(WNError::NodeNotFound{std::string(id)});
  return id_to_local(id);
}

Result<std::uint64_t> Weftnet::out_degree(std::string_view id) const {
  QV_ASSIGN_OR_RETURN(const auto local, local_of_node(id));
  // A node with a row but no local index has no incident edges, so its degree is 0.
  return local ? std::uint64_t{edges_.out_degree(*local)} : 0;
}

Result<std::uint64_t> Weftnet::in_degree(std::string_view id) const {
  QV_ASSIGN_OR_RETURN(const auto local, local_of_node(id));
  return local ? std::uint64_t{edges_.in_degree(*local)} : 0;
}

Result<std::vector<std::string_view>> Weftnet::out_neighbors(std::string_view id) const {
  return neighbors(id, Direction::Out);
}

Result<std::vector<std::string_view>> Weftnet::in_neighbors(std::string_view id) const {
  return neighbors(id, Direction::In);
}

Result<std::vector<std::string_view>> Weftnet::neighbors(std::string_view id, Direction direction) const {
  QV_ASSIGN_OR_RETURN(const auto local, local_of_node(id));
  if (!local) return std::vector<std::string_view>{};
  return ids_of(*this, neighbor_locals(edges_, *local, direction));
}

Result<Weftnet> Weftnet::induced_by_rows(std::span<const std::uint32_t> rows) const {
  std::vector<std::uint32_t> kept_locals;
  for (const std::uint32_t row : rows) {
    // A row whose id has no local index keeps its node but contributes no edge walk.
    if (const auto local = id_to_local(row_to_id(row))) kept_locals.push_back(*local);
  }
  return induced_by_rows(rows, kept_locals);
}

Result<Weftnet> Weftnet::induced_by_rows(std::span<const std::uint32_t> rows,
                                         std::span<const std::uint32_t> kept_locals) const {
  QV_ASSIGN_OR_RETURN(auto nodes, nodes_.keep_rows(rows));
  // One flag per local index marks the kept endpoints, so each neighbour test is an array read
  // rather than a hash.
  std::vector<bool> kept_local(edges_.node_count(), false);
  for (const std::uint32_t local : kept_locals) kept_local[local] = true;
  // The walk meets each kept edge once. Marking it in a bitmap of rows and reading the bitmap a
  // word at a time yields the rows in ascending order without sorting them.
  constexpr std::uint32_t kWordBits = 64;
  // The word count is rounded up, so 130 edge rows need 3 words.
  std::vector<std::uint64_t> kept_edge((std::size_t{edges_.num_rows()} + kWordBits - 1) / kWordBits, 0);
  std::size_t kept_count = 0;
  for (const std::uint32_t source : kept_locals) {
    const auto neighbors = edges_.out_neighbors(source);
    const auto edge_ids = edges_.out_edge_ids(source);
    for (std::size_t k = 0; k < neighbors.size(); ++k) {
      if (!kept_local[neighbors[k]]) continue;
      // Every edge sits in exactly one source's outgoing list, so a kept edge is marked once. For
      // example, edge id 70 sets bit 6 of word 1.
      kept_edge[edge_ids[k] / kWordBits] |= std::uint64_t{1} << (edge_ids[k] % kWordBits);
      ++kept_count;
    }
  }
  std::vector<std::uint32_t> edge_rows;
  edge_rows.reserve(kept_count);
  for (std::size_t word = 0; word < kept_edge.size(); ++word) {
    // `bits &= bits - 1` clears the lowest set bit and `countr_zero` gives its position, so
    // in-word order, and therefore row order, is ascending.
    for (std::uint64_t bits = kept_edge[word]; bits != 0; bits &= bits - 1) {
      edge_rows.push_back(static_cast<std::uint32_t>(word * kWordBits + std::countr_zero(bits)));
    }
  }
  QV_ASSIGN_OR_RETURN(auto edges, edges_.keep_rows(edge_rows));
  // Every kept edge joins two kept nodes, so the result needs no endpoint check.
  return make_unchecked(std::move(nodes), std::move(edges));
}

Result<Weftnet> Weftnet::subgraph(std::span<const std::string> node_ids) const {
  std::vector<std::uint32_t> rows;
  rows.reserve(node_ids.size());
  for (const auto& id : node_ids) {
    // Unknown ids are dropped here; `sort_unique` then removes repeats before the induced build.
    if (const auto row = id_to_row(id)) rows.push_back(*row);
  }
  sort_unique(rows);
  return induced_by_rows(rows);
}

Result<Weftnet> Weftnet::subgraph_by_label(std::string_view label) const {
  const auto labels = node_label_lists(nodes_);
  std::vector<std::uint32_t> rows;
  // A full scan of the node rows, so the cost is O(node count) regardless of how many nodes match.
  for (std::uint32_t row = 0; row < node_count(); ++row) {
    if (node_has_label(*labels, row, label)) rows.push_back(row);
  }
  return induced_by_rows(rows);
}

Result<Weftnet> Weftnet::subgraph_by_edge_type(std::string_view edge_type) const {
  // The filtered table numbers only the endpoints of its own edges, so its local indices enumerate
  // exactly the nodes to keep.
  QV_ASSIGN_OR_RETURN(auto edges, edges_.filter_by_type(edge_type));
  // The kept edges' endpoints are exactly the filtered table's numbered ids.
  std::vector<std::uint32_t> rows;
  rows.reserve(edges.node_count());
  for (std::uint32_t local = 0; local < edges.node_count(); ++local) {
    const auto row = id_to_row(edges.node_id_at(local));
    // Only a graph joined without its endpoint check gets here; report the dangling edge.
    if (!row) return make(nodes_, std::move(edges)).error();
    rows.push_back(*row);
  }
  // Local index order is not node row order, so the rows are sorted into the ascending form the
  // table kernel keeps.
  std::sort(rows.begin(), rows.end());
  QV_ASSIGN_OR_RETURN(auto nodes, nodes_.keep_rows(rows));
  return make_unchecked(std::move(nodes), std::move(edges));
}

Result<Weftnet> Weftnet::k_hop_subgraph(std::string_view id, std::uint64_t k) const {
  QV_ASSIGN_OR_RETURN(const auto start, local_of_node(id));
  // The node exists, because `local_of_node` succeeded, but has no edges, so the result is that
  // node alone; the dereference of its row is therefore sound.
  if (!start) return induced_by_rows(std::vector<std::uint32_t>{*id_to_row(id)});

  // Breadth-first over local indices; a node is expanded only while its depth is below k.
  std::vector<bool> visited(edges_.node_count(), false);
  std::vector<std::uint32_t> reached{*start};
  std::deque<std::pair<std::uint32_t, std::uint64_t>> queue{{*start, 0}};
  visited[*start] = true;
  while (!queue.empty()) {
    const auto [local, depth] = queue.front();
    queue.pop_front();
    // Nodes at depth `k` are recorded but not expanded. With k = 0 only the start node is reached,
    // and `induced_by_rows` still keeps its self-loops.
    if (depth == k) continue;
    // Both sides are followed, so a node reachable only through an incoming edge still counts as
    // within reach.
    for (const AdjacentPairs& side : adjacent_pairs(edges_, local, Direction::Both)) {
      for (const std::uint32_t neighbor : side.neighbors) {
        if (visited[neighbor]) continue;
        visited[neighbor] = true;
        reached.push_back(neighbor);
        queue.emplace_back(neighbor, depth + 1);
      }
    }
  }
  // The reached locals are known, so only their rows are looked up; a local without a node row
  // (a graph joined without its endpoint check) is left out, as its row would be.
  const auto local_rows = local_node_rows();
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> kept_locals;
  rows.reserve(reached.size());
  kept_locals.reserve(reached.size());
  for (const std::uint32_t local : reached) {
    // Reached locals are distinct because of `visited`, which satisfies the distinctness that the
    // `kept_locals` overload needs.
    if (const std::uint32_t row = local_rows[local]; row != kNoRow) {
      rows.push_back(row);
      kept_locals.push_back(local);
    }
  }
  // Only the rows are sorted; `kept_locals` may stay in discovery order, since it is used only to
  // set flags and start walks.
  std::sort(rows.begin(), rows.end());
  return induced_by_rows(rows, kept_locals);
}

Result<Weftnet::Coo> Weftnet::to_coo() const {
  arrow::Int64Builder sources;
  arrow::Int64Builder destinations;
  // The reservation is what allows `UnsafeAppend` below, because the outgoing index lists each
  // edge row exactly once.
  QV_TRY(sources.Reserve(edge_count()));
  QV_TRY(destinations.Reserve(edge_count()));
  const CsrIndex& out = edges_.out_csr();
  for (std::uint32_t source = 0; source < out.node_count(); ++source) {
    for (const std::uint32_t destination : out.neighbors_of(source)) {
      sources.UnsafeAppend(source);
      destinations.UnsafeAppend(destination);
    }
  }
  Coo coo;
  QV_TRY(sources.Finish(&coo.sources));
  QV_TRY(destinations.Finish(&coo.destinations));
  return coo;
}

double Weftnet::density() const {
  const std::uint64_t nodes = node_count();
  // Fewer than two nodes would divide by zero. For example, 3 nodes and 6 edges gives 6 / (3*2) =
  // 1.0; the product is taken in 64 bits, so 32-bit counts cannot overflow it.
  if (nodes < 2) return 0.0;
  return static_cast<double>(edge_count()) / static_cast<double>(nodes * (nodes - 1));
}

bool node_has_label(const arrow::ListArray& labels, std::uint32_t row, std::string_view label) {
  QV_CHECK(labels.values()->type_id() == arrow::Type::STRING, "_label list values must be Utf8");
  const auto& values = static_cast<const arrow::StringArray&>(*labels.values());
  // Offsets index into the flat values array; null items inside the range are skipped by the
  // `IsValid` test below.
  const std::int64_t begin = labels.value_offset(row);
  const std::int64_t end = begin + labels.value_length(row);
  for (std::int64_t item = begin; item < end; ++item) {
    if (values.IsValid(item) && values.GetView(item) == label) return true;
  }
  return false;
}

// The frames' shorthands for joining into a graph live with the graph, which sits above them.
Result<Weftnet> NodeFrame::with_edges(EdgeFrame edges) const { return Weftnet::make(*this, std::move(edges)); }

Result<Weftnet> EdgeFrame::with_nodes(NodeFrame nodes) const { return Weftnet::make(std::move(nodes), *this); }

}  // namespace quivel
