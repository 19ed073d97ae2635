/*
 * Keeps a graph editable by layering liveness bytes and appended edge chunks over a base node
 * table and a base edge table, then folds everything back into a fresh Weftnet. Node additions and
 * updates rebuild the base node table from its live rows. Node deletions clear bytes, drop the
 * node's rows from the chunks and drop its pending edges, all planned in full before anything is
 * changed. New edges get edge node indices: base indices first, then appended ids. They wait in a
 * pending list under pending_mutex_ and become frozen chunks, each with its own CSR index over
 * those indices, once the list outgrows kMaxPending or on flush. compact merges the live base and
 * chunk adjacency into base_csr_, while freeze filters every part by liveness and stacks them into
 * one edge table.
 */
#include "core/graph/mutable_weftnet.h"

#include <algorithm>
#include <span>
#include <utility>

#include <absl/strings/string_view.h>
#include <arrow/array/array_binary.h>
#include <arrow/array/array_primitive.h>
#include <arrow/array/builder_binary.h>
#include <arrow/array/builder_primitive.h>
#include <arrow/array/concatenate.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/base/result.h"
#include "core/graph/adjacency.h"
#include "core/graph/weftnet.h"
#include "core/table/reserved_columns.h"
#include "core/table/table_shape.h"

namespace quivel {
namespace {

// A boolean array of the bytes, 1 = true.
Result<std::shared_ptr<arrow::BooleanArray>> mask_of(std::span<const std::uint8_t> bytes) {
  // Each byte becomes one boolean, and a failing append or finish is returned as the error.
  // Callers pass one byte per row, so the mask lines up with the table it filters.
  arrow::BooleanBuilder builder;
  QV_TRY(builder.AppendValues(bytes.data(), static_cast<std::int64_t>(bytes.size())));
  std::shared_ptr<arrow::BooleanArray> mask;
  QV_TRY(builder.Finish(&mask));
  return mask;
}

// An empty span counts as all set, so an empty table takes the no-filter path.
bool all_set(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 1; });
}

// A one-row array holding `value`.
template <class Builder, class Value>
Result<std::shared_ptr<arrow::Array>> one_cell(Value value) {
  // Used to rebuild the _src and _dst cells of an edge row as one-row Utf8 arrays.
  Builder builder;
  QV_TRY(builder.Append(value));
  std::shared_ptr<arrow::Array> cell;
  QV_TRY(builder.Finish(&cell));
  return cell;
}

// The rows as one table of `schema`: the reserved columns built from the rows' values, every
// other column stacked from the rows' cells in schema order.
Result<std::shared_ptr<arrow::RecordBatch>> pending_batch(const std::shared_ptr<arrow::Schema>& schema,
                                                          std::span<const PendingEdgeRow> rows) {
  // Each reserved builder is filled in row order and finished once, when the schema walk reaches
  // its column.
  arrow::StringBuilder src, dst, type;
  arrow::Int8Builder direction;
  for (const PendingEdgeRow& row : rows) {
    QV_TRY(src.Append(row.src));
    QV_TRY(dst.Append(row.dst));
    QV_TRY(type.Append(row.type));
    QV_TRY(direction.Append(row.direction));
  }
  arrow::ArrayVector columns;
  columns.reserve(schema->num_fields());
  // user_column walks user_cells in step with the non-reserved schema fields, so every row must
  // hold one cell per user column, in schema order.
  std::size_t user_column = 0;
  arrow::ArrayVector pieces;
  for (const auto& field : schema->fields()) {
    const std::string& name = field->name();
    std::shared_ptr<arrow::Array> column;
    if (name == kSrcColumn || name == kDstColumn || name == kTypeColumn) {
      arrow::StringBuilder& builder = name == kSrcColumn ? src : name == kDstColumn ? dst : type;
      QV_TRY(builder.Finish(&column));
    } else if (name == kDirectionColumn) {
      QV_TRY(direction.Finish(&column));
    } else {
      // A lone row's cell is its column as it is, so a cell that misfits reaches the table's
      // validation unchanged.
      if (rows.size() == 1) {
        column = rows.front().user_cells[user_column];
      } else {
        // pieces is reused across columns; Concatenate returns an error if the rows' cells for one
        // column differ in type.
        pieces.clear();
        for (const PendingEdgeRow& row : rows) pieces.push_back(row.user_cells[user_column]);
        QV_ASSIGN_OR_RETURN(column, arrow::Concatenate(pieces));
      }
      ++user_column;
    }
    columns.push_back(std::move(column));
  }
  // The row count comes from rows, not from the columns. RecordBatch::Make does not check that
  // they agree; the add_edge path checks this with Validate.
  return arrow::RecordBatch::Make(schema, static_cast<std::int64_t>(rows.size()), std::move(columns));
}

// The `_src`, `_dst` or `_type` text of the one row of a validated edge table.
std::string_view text_of(const EdgeFrame& row, std::string_view column) {
  return edge_string_column(row, column).expect("a validated edge table has Utf8 endpoints and types")->GetView(0);
}

// The edge node indices of every edge of a chunk's index, by edge id.
EdgeFrame::EndpointLocals endpoints_by_edge(const CsrIndex& csr) {
  // Inverts the CSR by walking each source's neighbor list alongside its edge-id list. For
  // example, source 2 with neighbors [5, 7] and ids [0, 3] sets src[0] and src[3] to 2, dst[0] to
  // 5 and dst[3] to 7. Every edge id must lie below edge_count().
  EdgeFrame::EndpointLocals endpoints{std::vector<std::uint32_t>(csr.edge_count()),
                                      std::vector<std::uint32_t>(csr.edge_count())};
  for (std::uint32_t source = 0; source < csr.node_count(); ++source) {
    const auto neighbors = csr.neighbors_of(source);
    const auto edge_ids = csr.edge_ids_of(source);
    for (std::size_t k = 0; k < neighbors.size(); ++k) {
      endpoints.src[edge_ids[k]] = source;
      endpoints.dst[edge_ids[k]] = neighbors[k];
    }
  }
  return endpoints;
}

// One byte per row of the chunk: 1 when both endpoints are live edge nodes.
std::vector<std::uint8_t> live_chunk_rows(const FrozenEdgeChunk& chunk, std::span<const std::uint8_t> live_nodes) {
  // Rows start at 0 and are visited only from live sources, where each row takes its target's
  // byte. live_nodes must cover every index of the chunk's index, which holds because the edge
  // node count never shrinks.
  std::vector<std::uint8_t> live(chunk.edges.num_rows(), 0);
  const CsrIndex& csr = *chunk.csr;
  for (std::uint32_t source = 0; source < csr.node_count(); ++source) {
    if (!live_nodes[source]) continue;
    const auto neighbors = csr.neighbors_of(source);
    const auto edge_ids = csr.edge_ids_of(source);
    for (std::size_t k = 0; k < neighbors.size(); ++k) live[edge_ids[k]] = live_nodes[neighbors[k]];
  }
  return live;
}

}  // namespace

// What deleting one node changes, computed up front so that nothing is touched until it all
// succeeded.
struct MutableWeftnet::NodeRemoval {
  // Row of the node in the base node table current at planning time.
  std::uint32_t row;
  // Edge node index of the id; absent when no edge names it or its index was already released.
  std::optional<std::uint32_t> local;
  // Base edge rows incident to the node in either direction, to be marked dead.
  std::vector<std::uint32_t> base_edge_rows;
  // The rebuilt chunk list; set only when some chunk held an edge of the node.
  std::optional<std::vector<std::shared_ptr<const FrozenEdgeChunk>>> frozen;
};

// The liveness vectors start all live and sized to the source graph. base_local_held_ is sized
// from the edge table's own node numbering, not from the node table's row count.
MutableWeftnet::MutableWeftnet(Weftnet graph)
    : base_nodes_(std::make_shared<const NodeFrame>(graph.nodes())),
      base_csr_(graph.edges().shared_out_csr()),
      base_edges_(std::make_shared<const EdgeFrame>(graph.edges().clone())),
      schema_(graph.schema()),
      node_live_(graph.node_count(), 1),
      edge_live_(graph.edge_count(), 1),
      base_local_held_(graph.edges().node_count(), 1) {}

std::unique_ptr<MutableWeftnet> MutableWeftnet::from_weftnet(Weftnet graph) {
  return std::make_unique<MutableWeftnet>(std::move(graph));
}

// ---- Liveness and numbering ----

bool MutableWeftnet::is_live_node(std::string_view id) const {
  // Rows of deleted nodes stay in the table with a zero byte until the next rebuild, so the byte
  // must be checked as well as the row.
  const auto row = base_nodes_.load()->row_index(id);
  return row && node_live_[*row] == 1;
}

std::uint32_t MutableWeftnet::edge_node_count() const {
  // Counts released indices too, since neither list is ever shortened here.
  return static_cast<std::uint32_t>(base_local_held_.size() + added_local_to_id_.size());
}

std::optional<std::uint32_t> MutableWeftnet::id_to_local(std::string_view id) const {
  // Appended ids are searched first. A base index counts only while its held byte is set, so a
  // deleted node's old base index is never returned again.
  if (const auto added = added_id_to_local_.find(absl::string_view(id.data(), id.size())); added != added_id_to_local_.end()) return added->second;
  const auto local = base_edges_.load()->node_row_idx(id);
  if (local && base_local_held_[*local] == 1) return local;
  return std::nullopt;
}

Result<std::uint32_t> MutableWeftnet::resolve_edge_node_idx(std::string_view id) {
  if (const auto local = id_to_local(id)) return *local;
  if (!is_live_node(id)) return WNError(WNError::NodeNotFound{std::string(id)});
  // New indices go at the end and released ones are not reused. For example, with 10 base indices
  // and 2 appended ids, the next index is 12.
  const std::uint32_t local = edge_node_count();
  added_local_to_id_.emplace_back(id);
  added_id_to_local_.emplace(std::string(id), local);
  return local;
}

std::vector<std::uint8_t> MutableWeftnet::live_edge_nodes(std::uint32_t count) const {
  std::vector<std::uint8_t> live(count);
  const auto nodes = base_nodes_.load();
  const auto base = base_edges_.load();
  const std::size_t base_count = base_local_held_.size();
  // Each index is an independent lookup into tables nobody changes meanwhile; the cells are read
  // once, outside the tasks.
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, count), [&](const auto& range) {
    for (std::uint32_t local = range.begin(); local < range.end(); ++local) {
      // Indices below the base count find their id through the base edge table's numbering; the
      // rest find it through the appended list.
      const std::string_view id =
          local < base_count ? base->node_id_at(local) : std::string_view(added_local_to_id_[local - base_count]);
      const auto row = nodes->row_index(id);
      live[local] = row && node_live_[*row] == 1;
    }
  });
  return live;
}

Result<NodeFrame> MutableWeftnet::current_live_node_frame() const {
  const auto nodes = base_nodes_.load();
  // When every row is live, the table is returned as a copy with no filter pass.
  if (all_set(node_live_)) return *nodes;
  QV_ASSIGN_OR_RETURN(const auto mask, mask_of(node_live_));
  return nodes->filter(*mask);
}

std::shared_ptr<arrow::Schema> MutableWeftnet::edge_schema() const { return base_edges_.load()->schema(); }

std::vector<std::shared_ptr<const FrozenEdgeChunk>> MutableWeftnet::frozen_chunks() const {
  // The copy is taken under a shared lock. The chunks are const, so callers can keep reading the
  // snapshot after the lock is released while flushes append to frozen_.
  std::shared_lock lock(frozen_mutex_);
  return frozen_;
}

std::size_t MutableWeftnet::pending_count() const {
  std::lock_guard lock(pending_mutex_);
  return pending_.size();
}

// ---- Node edits ----

void MutableWeftnet::replace_base_nodes(NodeFrame nodes) {
  // The new table holds only live rows, so every byte resets to 1. The size is read before nodes
  // is moved away.
  std::vector<std::uint8_t> live(nodes.num_rows(), 1);
  base_nodes_.store(std::make_shared<const NodeFrame>(std::move(nodes)));
  node_live_ = std::move(live);
}

Result<void> MutableWeftnet::add_node(NodeFrame node) {
  if (node.num_rows() != 1) return WNError(WNError::InvalidConfig{"add_node requires exactly one row"});
  return add_nodes_batch(std::move(node));
}

Result<void> MutableWeftnet::add_nodes_batch(NodeFrame nodes) {
  // An empty batch changes nothing and skips the rebuild.
  if (nodes.num_rows() == 0) return {};
  // The base is rebuilt from the live rows plus the new ones, which also drops the rows left
  // behind by deletions.
  QV_ASSIGN_OR_RETURN(const auto live, current_live_node_frame());
  const NodeFrame* parts[] = {&live, &nodes};
  QV_ASSIGN_OR_RETURN(auto stacked, NodeFrame::concat(parts));
  replace_base_nodes(std::move(stacked));
  return {};
}

Result<MutableWeftnet::NodeRemoval> MutableWeftnet::plan_node_removal(std::string_view id) const {
  const auto row = base_nodes_.load()->row_index(id);
  if (!row || node_live_[*row] != 1) return WNError(WNError::NodeNotFound{std::string(id)});
  NodeRemoval removal{*row, id_to_local(id), {}, std::nullopt};
  // A node that no edge refers to needs only its row byte cleared.
  if (!removal.local) return removal;

  const auto base = base_edges_.load();
  for (const AdjacentPairs& side : adjacent_pairs(*base, *removal.local, Direction::Both)) {
    removal.base_edge_rows.insert(removal.base_edge_rows.end(), side.edge_ids.begin(), side.edge_ids.end());
  }

  // A chunk's own numbering finds the rows that touch the id; its index over edge node indices
  // is rebuilt from the rows that stay.
  const auto chunks = frozen_chunks();
  // Rebuilt chunk list in the original chunk order, holding untouched chunks as they are.
  std::vector<std::shared_ptr<const FrozenEdgeChunk>> kept;
  bool changed = false;
  for (const auto& chunk : chunks) {
    // An id absent from the chunk's own numbering means no row of the chunk touches the node.
    const auto chunk_local = chunk->edges.node_row_idx(id);
    if (!chunk_local) {
      kept.push_back(chunk);
      continue;
    }
    changed = true;
    std::vector<std::uint8_t> stays(chunk->edges.num_rows(), 1);
    for (const AdjacentPairs& side : adjacent_pairs(chunk->edges, *chunk_local, Direction::Both)) {
      for (const std::uint32_t edge_row : side.edge_ids) stays[edge_row] = 0;
    }
    // The chunk's index maps edge ids to edge node indices. Kept rows are listed in row order, so
    // they line up with the filtered table.
    const auto endpoints = endpoints_by_edge(*chunk->csr);
    std::vector<std::uint32_t> src, dst;
    for (std::uint32_t edge_row = 0; edge_row < stays.size(); ++edge_row) {
      if (!stays[edge_row]) continue;
      src.push_back(endpoints.src[edge_row]);
      dst.push_back(endpoints.dst[edge_row]);
    }
    // A chunk left with no rows is dropped from the list entirely.
    if (src.empty()) continue;
    QV_ASSIGN_OR_RETURN(const auto mask, mask_of(stays));
    QV_ASSIGN_OR_RETURN(auto edges, chunk->edges.filter(*mask));
    // The old index's node count is kept, so every edge node index stays addressable in the
    // rebuilt one.
    auto csr = std::make_shared<const CsrIndex>(CsrIndex::build(src, dst, chunk->csr->node_count()));
    kept.push_back(std::make_shared<const FrozenEdgeChunk>(FrozenEdgeChunk{std::move(csr), std::move(edges)}));
  }
  // Left unset when no chunk changed, so commit skips the frozen lock.
  if (changed) removal.frozen = std::move(kept);
  return removal;
}

void MutableWeftnet::commit_node_removal(NodeRemoval removal) {
  // Only assignments, erases and a swap follow, so nothing here can fail once the plan exists.
  node_live_[removal.row] = 0;
  if (!removal.local) return;
  const std::uint32_t local = *removal.local;
  if (local < base_local_held_.size()) {
    base_local_held_[local] = 0;
  } else {
    // An appended index loses its id mapping. Its entry in added_local_to_id_ stays, so later
    // appended indices keep their positions.
    added_id_to_local_.erase(added_local_to_id_[local - base_local_held_.size()]);
  }
  for (const std::uint32_t edge_row : removal.base_edge_rows) edge_live_[edge_row] = 0;
  {
    std::lock_guard lock(pending_mutex_);
    // Pending rows carry their resolved indices, so rows touching the node are matched by index,
    // not by id.
    std::erase_if(pending_, [&](const PendingEdgeRow& row) { return row.src_idx == local || row.dst_idx == local; });
  }
  if (removal.frozen) {
    std::unique_lock lock(frozen_mutex_);
    // The planned list replaces frozen_ whole.
    frozen_.swap(*removal.frozen);
  }
}

Result<void> MutableWeftnet::delete_node(std::string_view id) {
  QV_ASSIGN_OR_RETURN(auto removal, plan_node_removal(id));
  commit_node_removal(std::move(removal));
  return {};
}

Result<void> MutableWeftnet::update_node(std::string_view old_id, NodeFrame node) {
  if (node.num_rows() != 1) {
    return WNError(WNError::InvalidConfig{"update_node requires exactly one replacement row"});
  }
  // The old row is looked up in the live table, so the id of a deleted node is reported as not
  // found.
  QV_ASSIGN_OR_RETURN(const auto live, current_live_node_frame());
  const auto old_row = live.row_index(old_id);
  if (!old_row) return WNError(WNError::NodeNotFound{std::string(old_id)});
  std::vector<std::uint8_t> others(live.num_rows(), 1);
  others[*old_row] = 0;
  QV_ASSIGN_OR_RETURN(const auto mask, mask_of(others));
  QV_ASSIGN_OR_RETURN(const auto other_nodes, live.filter(*mask));
  const NodeFrame* parts[] = {&other_nodes, &node};
  // The stacked table is built before anything changes, so a failing filter or concat leaves the
  // graph untouched.
  QV_ASSIGN_OR_RETURN(auto stacked, NodeFrame::concat(parts));

  // Under the same id the edges, which name their endpoints by id, still fit the node.
  if (node.id_at(0) != old_id) {
    // A changed id removes the old node's edges. The row byte cleared here is superseded when the
    // base is replaced below.
    QV_ASSIGN_OR_RETURN(auto removal, plan_node_removal(old_id));
    commit_node_removal(std::move(removal));
  }
  replace_base_nodes(std::move(stacked));
  return {};
}

// ---- Edge edits ----

Result<void> MutableWeftnet::add_edge_row(EdgeFrame row) {
  if (row.num_rows() != 1) return WNError(WNError::InvalidConfig{"add_edge_row requires exactly one edge row"});
  // Metadata is compared too, so a row whose schema differs only in metadata is rejected.
  if (!row.schema()->Equals(*edge_schema(), /*check_metadata=*/true)) {
    return WNError(WNError::SchemaMismatch{"add_edge_row requires the current edge schema"});
  }
  const arrow::RecordBatch& batch = *row.batch();
  // Direction is read as an int8 code from the first _direction column.
  const auto codes = std::static_pointer_cast<arrow::Int8Array>(first_column(batch, kDirectionColumn));
  PendingEdgeRow pending{std::string(text_of(row, kSrcColumn)),
                         std::string(text_of(row, kDstColumn)),
                         std::string(text_of(row, kTypeColumn)),
                         codes->Value(0),
                         {},
                         0,
                         0};
  // User cells are taken in schema order, the order pending_batch reads them back in.
  for (int column = 0; column < batch.num_columns(); ++column) {
    if (!is_one_of(batch.schema()->field(column)->name(), kReservedEdgeColumns)) {
      pending.user_cells.push_back(batch.column(column));
    }
  }
  return append_pending(std::move(pending));
}

Result<void> MutableWeftnet::append_pending(PendingEdgeRow row) {
  // Both endpoints are resolved before the lock is taken, so an unknown endpoint fails with
  // nothing queued.
  QV_ASSIGN_OR_RETURN(row.src_idx, resolve_edge_node_idx(row.src));
  QV_ASSIGN_OR_RETURN(row.dst_idx, resolve_edge_node_idx(row.dst));

  std::lock_guard lock(pending_mutex_);
  pending_.push_back(std::move(row));
  // The list is flushed once it holds one row more than kMaxPending. If the flush fails, only this
  // row is taken back and the earlier rows stay pending.
  if (pending_.size() > kMaxPending) {
    if (auto flushed = flush_pending_locked(pending_); !flushed.ok()) {
      pending_.pop_back();
      return flushed;
    }
  }
  return {};
}

Result<void> MutableWeftnet::flush_pending_locked(std::vector<PendingEdgeRow>& pending) {
  if (pending.empty()) return {};
  std::vector<std::uint32_t> src, dst;
  src.reserve(pending.size());
  dst.reserve(pending.size());
  for (const PendingEdgeRow& row : pending) {
    src.push_back(row.src_idx);
    dst.push_back(row.dst_idx);
  }
  // The chunk's index spans every edge node index allocated so far, which is what live_chunk_rows
  // and compact rely on when they index it.
  auto csr = std::make_shared<const CsrIndex>(CsrIndex::build(src, dst, edge_node_count()));
  QV_ASSIGN_OR_RETURN(auto batch, pending_batch(edge_schema(), pending));
  auto chunk = std::make_shared<const FrozenEdgeChunk>(
      FrozenEdgeChunk{std::move(csr), EdgeFrame::from_valid_batch(std::move(batch))});
  {
    std::unique_lock lock(frozen_mutex_);
    frozen_.push_back(std::move(chunk));
  }
  // Cleared only after the chunk is published, so any error above leaves the rows pending.
  pending.clear();
  return {};
}

Result<void> MutableWeftnet::flush_pending() {
  std::lock_guard lock(pending_mutex_);
  return flush_pending_locked(pending_);
}

Result<void> MutableWeftnet::delete_edge(std::uint32_t edge_row) {
  // Only base rows are addressable here. Clearing a row that is already dead succeeds.
  if (edge_row >= edge_live_.size()) return WNError(WNError::EdgeNotFound{std::to_string(edge_row)});
  edge_live_[edge_row] = 0;
  return {};
}

Result<void> MutableWeftnet::add_edge(std::string_view src, std::string_view dst, std::string_view edge_type,
                                      Direction direction, std::span<const std::shared_ptr<arrow::Array>> user_cells) {
  const auto schema = edge_schema();
  // The reserved fields come from the arguments, and the indices are filled in by append_pending.
  PendingEdgeRow row{std::string(src), std::string(dst), std::string(edge_type), direction_code(direction), {}, 0, 0};
  row.user_cells.reserve(user_cells.size());
  // The reserved cells hold what the schema's reserved columns take, by construction; only the
  // caller's cells can fail to fit their columns.
  bool cells_fit = true;
  for (const auto& field : schema->fields()) {
    if (is_one_of(field->name(), kReservedEdgeColumns)) continue;
    // A wrong cell count is a checked failure, not an error result.
    QV_CHECK(row.user_cells.size() < user_cells.size(), "add_edge takes one cell per user column");
    const auto& cell = user_cells[row.user_cells.size()];
    // A cell fits when it holds exactly one value of the column's exact type and passes Arrow's
    // own validation.
    cells_fit = cells_fit && cell->length() == 1 && cell->type()->Equals(*field->type()) && cell->Validate().ok();
    row.user_cells.push_back(cell);
  }
  QV_CHECK(row.user_cells.size() == user_cells.size(), "add_edge takes one cell per user column");
  if (!cells_fit) {
    // The one-row table of the row reports a misfit cell with Arrow's own words.
    QV_ASSIGN_OR_RETURN(auto batch, pending_batch(schema, std::span(&row, 1)));
    // Validate reports a length or type misfit in Arrow's terms. Anything it lets through still
    // meets add_edge_row's one-row and schema checks.
    QV_TRY(batch->Validate());
    QV_ASSIGN_OR_RETURN(auto frame, EdgeFrame::from_record_batch(std::move(batch)));
    return add_edge_row(std::move(frame));
  }
  return append_pending(std::move(row));
}

Result<void> MutableWeftnet::update_edge(std::uint32_t edge_row, std::string_view src, std::string_view dst) {
  if (!is_live_node(src)) return WNError(WNError::NodeNotFound{std::string(src)});
  if (!is_live_node(dst)) return WNError(WNError::NodeNotFound{std::string(dst)});
  if (edge_row >= edge_live_.size() || edge_live_[edge_row] != 1) {
    return WNError(WNError::EdgeNotFound{std::to_string(edge_row)});
  }
  // The replacement starts from the base row, so its type, direction and user cells carry over and
  // only _src and _dst are rebuilt.
  const auto old_row = base_edges_.load()->batch()->Slice(edge_row, 1);
  arrow::ArrayVector columns;
  for (int column = 0; column < old_row->num_columns(); ++column) {
    const std::string& name = old_row->schema()->field(column)->name();
    if (name == kSrcColumn || name == kDstColumn) {
      QV_ASSIGN_OR_RETURN(auto endpoint, one_cell<arrow::StringBuilder>(name == kSrcColumn ? src : dst));
      columns.push_back(std::move(endpoint));
    } else {
      columns.push_back(old_row->column(column));
    }
  }
  QV_ASSIGN_OR_RETURN(auto row, EdgeFrame::from_record_batch(arrow::RecordBatch::Make(old_row->schema(), 1, std::move(columns))));
  return update_edge_row(edge_row, std::move(row));
}

// The replacement is queued as a new edge and gets no base row of its own. The old row is killed
// only after the add succeeds, so a failing add leaves the edge as it was.
Result<void> MutableWeftnet::update_edge_row(std::uint32_t edge_row, EdgeFrame row) {
  if (edge_row >= edge_live_.size() || edge_live_[edge_row] != 1) {
    return WNError(WNError::EdgeNotFound{std::to_string(edge_row)});
  }
  QV_TRY(add_edge_row(std::move(row)));
  edge_live_[edge_row] = 0;
  return {};
}

// ---- Compaction and freezing ----

Result<void> MutableWeftnet::compact() {
  // Pending rows are flushed first, so the chunk indices visited below cover them.
  QV_TRY(flush_pending());
  const std::uint32_t node_count = edge_node_count();
  const auto base = base_edges_.load();
  const CsrIndex& base_out = base->out_csr();
  const auto chunks = frozen_chunks();
  const auto live = live_edge_nodes(node_count);

  // Two passes over the sources: count the live edges of each, then fill the flat lists at
  // offsets fixed by the counts, so each task writes a disjoint range in source order.
  const auto for_each_live_edge = [&](std::uint32_t source, auto&& visit) {
    // A base edge counts when its row is live and both ends are live. A chunk edge needs only live
    // ends, since node deletion already dropped the chunk rows touching removed nodes.
    if (!live[source]) return;
    const auto neighbors = base_out.neighbors_of(source);
    const auto edge_ids = base_out.edge_ids_of(source);
    for (std::size_t k = 0; k < neighbors.size(); ++k) {
      if (edge_live_[edge_ids[k]] == 1 && live[neighbors[k]]) visit(neighbors[k]);
    }
    for (const auto& chunk : chunks) {
      for (const std::uint32_t target : chunk->csr->neighbors_of(source)) {
        if (live[target]) visit(target);
      }
    }
  };
  // Each offsets[source + 1] receives a count, and the serial prefix sum turns the counts into
  // start positions. For example, counts 2, 0, 3 become offsets 0, 2, 2, 5.
  std::vector<std::uint64_t> offsets(std::size_t{node_count} + 1, 0);
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, node_count), [&](const auto& range) {
    for (std::uint32_t source = range.begin(); source < range.end(); ++source) {
      std::uint64_t count = 0;
      for_each_live_edge(source, [&](std::uint32_t) { ++count; });
      offsets[source + 1] = count;
    }
  });
  for (std::uint32_t source = 0; source < node_count; ++source) offsets[source + 1] += offsets[source];
  // The totals fix the list sizes, so the fill pass never allocates.
  std::vector<std::uint32_t> src(offsets[node_count]), dst(offsets[node_count]);
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, node_count), [&](const auto& range) {
    for (std::uint32_t source = range.begin(); source < range.end(); ++source) {
      std::uint64_t position = offsets[source];
      for_each_live_edge(source, [&](std::uint32_t target) {
        src[position] = source;
        dst[position] = target;
        ++position;
      });
    }
  });
  // Only the merged index is replaced; base_edges_, edge_live_ and the chunk list stay as they
  // were.
  base_csr_.store(std::make_shared<const CsrIndex>(CsrIndex::build(src, dst, node_count)));
  return {};
}

Result<Weftnet> MutableWeftnet::freeze() {
  // Pending rows are flushed first, so every added edge lies in a chunk and is filtered below.
  QV_TRY(flush_pending());
  const auto chunks = frozen_chunks();
  QV_ASSIGN_OR_RETURN(auto nodes, current_live_node_frame());
  const auto live = live_edge_nodes(edge_node_count());

  // Base edges through the base table's own adjacency: edge ids there are base rows.
  const auto base = base_edges_.load();
  // Rows start unkept, so a base row whose source is not live is dropped without being visited.
  std::vector<std::uint8_t> base_kept(base->num_rows(), 0);
  const CsrIndex& base_out = base->out_csr();
  for (std::uint32_t source = 0; source < base_out.node_count(); ++source) {
    if (!live[source]) continue;
    const auto neighbors = base_out.neighbors_of(source);
    const auto edge_ids = base_out.edge_ids_of(source);
    for (std::size_t k = 0; k < neighbors.size(); ++k) {
      base_kept[edge_ids[k]] = edge_live_[edge_ids[k]] == 1 && live[neighbors[k]];
    }
  }
  std::vector<EdgeFrame> parts;
  parts.reserve(chunks.size() + 1);
  // The base part is always pushed, even when empty, so the stack handed to concat is never empty.
  if (all_set(base_kept)) {
    parts.push_back(base->clone());
  } else {
    QV_ASSIGN_OR_RETURN(const auto mask, mask_of(base_kept));
    QV_ASSIGN_OR_RETURN(auto kept, base->filter(*mask));
    parts.push_back(std::move(kept));
  }
  for (const auto& chunk : chunks) {
    const auto chunk_kept = live_chunk_rows(*chunk, live);
    if (all_set(chunk_kept)) {
      parts.push_back(chunk->edges);
      continue;
    }
    QV_ASSIGN_OR_RETURN(const auto mask, mask_of(chunk_kept));
    QV_ASSIGN_OR_RETURN(auto kept, chunk->edges.filter(*mask));
    // Chunks emptied by the filter are left out of the stack.
    if (kept.num_rows() > 0) parts.push_back(std::move(kept));
  }
  std::vector<const EdgeFrame*> stack;
  for (const EdgeFrame& part : parts) stack.push_back(&part);
  QV_ASSIGN_OR_RETURN(auto edges, EdgeFrame::concat(stack));
  // The graph is built without validation, and it carries the schema taken at construction.
  return Weftnet::new_with_schema(std::move(nodes), std::move(edges), schema_, /*validate=*/false);
}

}  // namespace quivel
