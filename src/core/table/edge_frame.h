#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "core/table/csr_index.h"
#include "core/table/fwd.h"

namespace quivel {

/// The edge table of a graph: an Arrow record batch with the reserved columns `_src`, `_dst`,
/// `_type` (non-null Utf8) and `_direction` (non-null Int8 code 0 to 3) anywhere in its column
/// order and user columns whose names do not begin with `_`, plus indexes built from it:
///
/// - the local node numbering: every id occurring in `_src` or `_dst` gets the next free index
///   the first time it is met, walking rows in order, source before destination. Ids of nodes
///   without edges are not numbered. All adjacency queries speak these local indices; each
///   row's endpoints are kept as local indices too;
/// - the edge-type index: each distinct `_type` with its rows, ascending;
/// - the outgoing `CsrIndex` (key `_src`, neighbour `_dst`), built eagerly, shared by copies;
/// - the incoming `CsrIndex` (key `_dst`, neighbour `_src`), built by the first `in_` query.
///
/// Both indexes run from `_src` to `_dst` whatever the direction codes say. Edge ids are rows.
///
/// Immutable apart from the one-time filling of the incoming index, which is safe under
/// concurrent first use from any threads, pool tasks included: one caller builds it (sorting on
/// the pool), the others wait or help, and afterwards it is read without locking. A table made
/// by keeping rows of one table likewise indexes its ids by text on the first `node_row_idx`. Copies share
/// the batch, the numbering, the type index, the outgoing index and the incoming one: whichever
/// of them first needs the incoming index builds it for all. A moved-from table may only be assigned to or destroyed.
class EdgeFrame {
 public:
  /// Validates an untrusted batch, then indexes it. Checks, stopping at the first failure:
  /// presence of `_src`, `_dst`, `_type`, `_direction` in that order (`MissingReservedColumn`);
  /// declared types, Utf8 for the three texts then Int8 for `_direction` (`ReservedColumnType`
  /// with the type's name); contents column by column: array kind ("non-Utf8"/"non-Int8"),
  /// nulls ("Utf8 with nulls"/"Int8 with nulls"), then the first `_direction` value outside 0 to
  /// 3 (`InvalidDirection`); no other name beginning with `_` (`ReservedColumnName`).
  static Result<EdgeFrame> from_record_batch(std::shared_ptr<arrow::RecordBatch> batch);

  /// Indexes a batch derived from a valid table without checking it; a batch without Utf8
  /// `_src`, `_dst` and `_type` is an internal fault. O(E) hashing plus the outgoing sort.
  static EdgeFrame from_valid_batch(std::shared_ptr<arrow::RecordBatch> batch);

  /// A zero-row table with exactly `schema` (fields and metadata), not validated: no nodes, no
  /// types, an outgoing index over no nodes. Fails only when Arrow cannot make the empty columns.
  static Result<EdgeFrame> empty(std::shared_ptr<arrow::Schema> schema);

  EdgeFrame(const EdgeFrame& other);
  EdgeFrame& operator=(const EdgeFrame& other);
  EdgeFrame(EdgeFrame&& other) noexcept;
  EdgeFrame& operator=(EdgeFrame&& other) noexcept;
  ~EdgeFrame();

  /// A copy sharing the columns, the numbering and every index, the incoming one included
  /// (built or not; as every copy).
  EdgeFrame clone() const { return *this; }

  const std::shared_ptr<arrow::RecordBatch>& batch() const { return batch_; }
  const std::shared_ptr<arrow::Schema>& schema() const;
  std::uint32_t num_rows() const;

  /// Number of numbered endpoint ids: the node count of both adjacency indexes.
  std::uint32_t node_count() const;

  /// The local index of `id`, or nothing when `id` is no endpoint of this table. (The name is
  /// historical: the result is a local index, not a node-table row.) On a table made by keeping
  /// rows, the first call hashes every numbered id once (safe under concurrent first use).
  std::optional<std::uint32_t> node_row_idx(std::string_view id) const;
  /// The id numbered `local`, a view into the endpoint columns; `local` must be below
  /// `node_count()`.
  std::string_view node_id_at(std::uint32_t local) const;

  const CsrIndex& out_csr() const { return *shared_out_csr(); }
  const std::shared_ptr<const CsrIndex>& shared_out_csr() const;
  /// The incoming index, built on the first call (O(E log E), parallel on the pool).
  const CsrIndex& in_csr() const;
  /// Whether the incoming index has been built; never builds it.
  bool in_csr_built() const;

  /// Adjacency of local index `node` in CSR order (neighbours ascending, parallel edges by row);
  /// 0 or empty when `node` is not below `node_count()`. Views live as long as this table. The
  /// `in_` queries build the incoming index first, whatever `node` is.
  std::uint32_t out_degree(std::uint32_t node) const;
  std::span<const std::uint32_t> out_neighbors(std::uint32_t node) const;
  std::span<const std::uint32_t> out_edge_ids(std::uint32_t node) const;
  std::uint32_t in_degree(std::uint32_t node) const;
  std::span<const std::uint32_t> in_neighbors(std::uint32_t node) const;
  std::span<const std::uint32_t> in_edge_ids(std::uint32_t node) const;

  /// The `_type` of edge `row`; `row` must be below `num_rows()` (internal fault otherwise).
  std::string_view edge_type_at(std::uint32_t row) const;
  /// The distinct types, each once, in an order that is unspecified and varies between processes.
  std::vector<std::string_view> edge_types() const;
  /// The slot of each row's type: rows of one type share a slot, and the slots number the
  /// distinct types from 0. Lets a walk test many rows against a few types by number.
  std::span<const std::uint32_t> type_slots() const;
  /// The slot of `type` in `type_slots`, or nothing when no row has it.
  std::optional<std::uint32_t> type_slot(std::string_view type) const;
  /// The rows of type `type`, ascending; empty for a type that does not occur.
  std::span<const std::uint32_t> rows_of_type(std::string_view type) const;

  /// The first column named `name`, or null.
  std::shared_ptr<arrow::Array> column(std::string_view name) const;
  /// Every column name in schema order, reserved ones included; views into the schema.
  std::vector<std::string_view> column_names() const;

  // Derived tables. None changes this table. Operations that change which rows exist renumber
  // the endpoints by first appearance in the kept rows and rebuild every index; the ones that
  // keep the rows keep the numbering and the type index and share the outgoing index. Column
  // data kept unchanged is shared; new column data comes from the Arrow kernels, whose failures
  // are `IoError`. A result that keeps the rows shares the incoming index, the others start
  // with it unbuilt.

  /// The rows whose mask entry is true (null counts as false), in row order, with this table's
  /// schema (metadata kept). `LengthMismatch` (expected the row count, actual the mask length)
  /// when the mask has another length.
  Result<EdgeFrame> filter(const arrow::BooleanArray& mask) const;

  /// The rows of type `type`, in row order, found through the type index; a zero-row table with
  /// this table's schema when no row has that type.
  Result<EdgeFrame> filter_by_type(std::string_view type) const;
  /// The rows whose type is any of `types`, in row order (not list order); types that do not
  /// occur and repeats are harmless, and an empty list keeps no row.
  Result<EdgeFrame> filter_by_types(std::span<const std::string> types) const;

  /// The local indices of the endpoints of some edge rows, row by row.
  struct EndpointLocals {
    std::vector<std::uint32_t> src, dst;
  };
  /// The endpoints of every row as local indices (8 bytes an edge, kept with the numbering).
  const EndpointLocals& endpoint_locals() const;

  /// The rows at `rows`, which must be ascending, distinct and below `num_rows()` (an internal
  /// fault otherwise). The new numbering is derived from this table's own without hashing any
  /// id (the text index waits for the first `node_row_idx`); then the outgoing index. Columns
  /// are gathered in parallel and the type index is built beside the numbering on the pool.
  Result<EdgeFrame> keep_rows(std::span<const std::uint32_t> rows) const;
  /// As `keep_rows`, for a caller that read the rows' endpoints from this table's adjacency
  /// already (`locals` parallel to `rows`; lists of another length are an internal fault, wrong
  /// indices a wrong numbering).
  Result<EdgeFrame> keep_rows(std::span<const std::uint32_t> rows, const EndpointLocals& locals) const;

  /// `_src`, `_dst`, `_type`, `_direction`, then the requested columns in request order, each
  /// once; reserved names may be requested. `ColumnNotFound` for the first requested name that
  /// is no column. Fields keep their metadata, the schema's own metadata is dropped.
  Result<EdgeFrame> select(std::span<const std::string> columns) const;

  /// Stacks the tables in order. None: `InvalidConfig` "concat requires at least one frame". One:
  /// a copy of it (as `clone`), columns in their own order. More: the four reserved columns,
  /// then every other column at its first appearance; a column some table lacks is null in that
  /// table's rows; types must agree exactly (`TypeMismatch` "column '{}': type {} is
  /// incompatible with {}", the later table's type first); fields lose their metadata, nullable
  /// when any holder's is or a table lacks the column; the numbering is rebuilt over the stacked
  /// rows. More than 2^32 - 1 rows in total is `UnsupportedOperation`. Pointers are borrowed.
  static Result<EdgeFrame> concat(std::span<const EdgeFrame* const> frames);

  /// This table with `index` as its outgoing index, nothing else changed. Not validated: the
  /// caller guarantees an index over this table's numbering whose edge ids are its rows.
  EdgeFrame with_out_csr(std::shared_ptr<const CsrIndex> index) const;

  /// A graph of `nodes` and a copy of this table without a schema: `DanglingEdge` for the first
  /// edge row with an endpoint that is not a node id. Shares every column.
  Result<Weftnet> with_nodes(NodeFrame nodes) const;

 private:
  struct EndpointIndex;
  struct TypeIndex;
  struct IncomingCell;
  struct OutgoingCell;

  EdgeFrame(std::shared_ptr<arrow::RecordBatch> batch, std::shared_ptr<const EndpointIndex> endpoints,
            std::shared_ptr<OutgoingCell> out_cell, std::shared_ptr<const TypeIndex> types,
            std::shared_ptr<IncomingCell> in_cell = nullptr);

  // A stretch of a new table's rows taken, in order, from `frame`, with their endpoints as
  // `frame`'s local indices.
  struct Part {
    const EdgeFrame* frame;
    std::span<const std::uint32_t> src_locals, dst_locals;
  };
  // Indexes `batch`, whose rows are the parts' rows in order, renumbering through the parts'
  // own numberings instead of hashing every endpoint.
  static EdgeFrame index_parts(std::shared_ptr<arrow::RecordBatch> batch, std::span<const Part> parts);
  // Builds the indexes of a valid `batch`: `number_rows(endpoints, src, dst, rows)` numbers the
  // endpoints and fills the per-row local endpoints (sized to `rows`), then the outgoing index is
  // built from them; the type index is built beside it on the pool.
  template <class NumberRows>
  static EdgeFrame index_batch(std::shared_ptr<arrow::RecordBatch> batch, NumberRows number_rows);

  std::shared_ptr<arrow::RecordBatch> batch_;
  std::shared_ptr<const EndpointIndex> endpoints_;
  // The outgoing index, built on first use (many derived tables are only passed on or filtered
  // again) and shared by the tables with these endpoints.
  std::shared_ptr<OutgoingCell> out_cell_;
  std::shared_ptr<const TypeIndex> types_;
  // Shared by the tables with these endpoints, which is all the incoming index reads.
  std::shared_ptr<IncomingCell> in_cell_;
};

}  // namespace quivel
