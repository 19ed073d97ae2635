#include "core/table/edge_frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <absl/container/flat_hash_map.h>
#include <arrow/array/array_binary.h>
#include <arrow/array/array_primitive.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <oneapi/tbb/collaborative_call_once.h>

#include "core/table/csr_index.h"
#include "core/table/id_index.h"
#include "core/table/reserved_columns.h"
#include "core/base/result.h"
#include "core/table/table_ops.h"
#include "core/table/table_shape.h"
#include "core/base/type_name.h"

namespace quivel {
namespace {

constexpr std::array<std::string_view, 3> kTextColumns = {kSrcColumn, kDstColumn, kTypeColumn};
constexpr std::uint32_t kPrefetchRows = 16;

WNError wrong_type(std::string_view column, std::string_view expected, std::string actual) {
  return WNError::ReservedColumnType{std::string(column), std::string(expected), std::move(actual)};
}

// Every declared type is checked before any contents, so a wrongly declared `_direction` is
// reported before nulls in `_src`.
Result<void> check_declared_types(const arrow::Schema& schema) {
  for (const std::string_view name : kReservedEdgeColumns) {
    if (!first_field_index(schema, name)) return WNError(WNError::MissingReservedColumn{std::string(name)});
  }
  for (const std::string_view name : kTextColumns) {
    const arrow::DataType& type = *schema.field(*first_field_index(schema, name))->type();
    if (type.id() != arrow::Type::STRING) return wrong_type(name, "Utf8", type_name(type));
  }
  const arrow::DataType& direction = *schema.field(*first_field_index(schema, kDirectionColumn))->type();
  if (direction.id() != arrow::Type::INT8) return wrong_type(kDirectionColumn, "Int8", type_name(direction));
  return {};
}

// The arrays may disagree with their declared types when a batch was assembled without
// validation, so their kinds are checked again, one column completely before the next.
Result<void> check_contents(const arrow::RecordBatch& batch) {
  for (const std::string_view name : kTextColumns) {
    const auto texts = std::dynamic_pointer_cast<arrow::StringArray>(first_column(batch, name));
    if (!texts) return wrong_type(name, "Utf8", "non-Utf8");
    if (texts->null_count() > 0) return wrong_type(name, "non-null Utf8", "Utf8 with nulls");
  }
  const auto codes = std::dynamic_pointer_cast<arrow::Int8Array>(first_column(batch, kDirectionColumn));
  if (!codes) return wrong_type(kDirectionColumn, "Int8", "non-Int8");
  if (codes->null_count() > 0) return wrong_type(kDirectionColumn, "non-null Int8", "Int8 with nulls");
  for (const std::int8_t code : std::span(codes->raw_values(), codes->length())) {
    if (static_cast<std::uint8_t>(code) > 3) return WNError(WNError::InvalidDirection{code});
  }
  return {};
}

std::shared_ptr<arrow::StringArray> valid_text_column(const arrow::RecordBatch& batch, std::string_view name,
                                                      const char* fault) {
  auto texts = std::dynamic_pointer_cast<arrow::StringArray>(first_column(batch, name));
  QV_CHECK(texts != nullptr, fault);
  return texts;
}

struct IdAtLocal {
  const std::vector<std::string_view>* ids;
  std::string_view operator()(std::uint32_t local) const { return (*ids)[local]; }
};

}  // namespace

// The numbering keeps views into the endpoint columns and holds those columns alive itself.
// It is built in place and never moved: the index reads texts through a pointer to `ids`. The
// number of distinct ids is unknown until the end, so the set grows rather than being sized for
// the worst case of two new ids per edge: an oversized sparse table costs more cache misses than
// the few rehashes (which read the ids in numbering order) and wastes memory on dense graphs.
//
// A table numbered from texts hashes them while numbering, since that is how repeats are found.
// A table whose rows are a subset of one other table's is numbered from that table's local
// indices without hashing, and indexes its ids by text only on the first lookup: filtered and
// induced tables are mostly walked by local index or passed on, and then the hashing would be
// most of their cost. The once-flag lets concurrent first lookups build the index once.
struct EdgeFrame::EndpointIndex {
  EndpointIndex(std::shared_ptr<arrow::StringArray> src_texts, std::shared_ptr<arrow::StringArray> dst_texts)
      : src(std::move(src_texts)), dst(std::move(dst_texts)) {}
  EndpointIndex(const EndpointIndex&) = delete;
  EndpointIndex& operator=(const EndpointIndex&) = delete;

  // The index being filled while numbering by text; only the builders call it.
  IdIndex<IdAtLocal>& hashing() {
    if (!locals) locals.emplace(IdAtLocal{&ids}, 0);
    return *locals;
  }

  // The local index of `id`, numbering it when it is new.
  std::uint32_t number(std::string_view id) {
    const auto next = static_cast<std::uint32_t>(ids.size());
    return hashing().find_or_add(id, next, [&] { ids.push_back(id); });
  }

  // Numbers an id the caller knows to be new, without hashing it.
  std::uint32_t number_new(std::string_view id) {
    ids.push_back(id);
    return static_cast<std::uint32_t>(ids.size() - 1);
  }

  const IdIndex<IdAtLocal>& index() const {
    std::call_once(built, [this] {
      if (locals) return;
      locals.emplace(IdAtLocal{&ids}, ids.size());
      for (std::uint32_t local = 0; local < ids.size(); ++local) locals->insert(local);
    });
    return *locals;
  }

  std::shared_ptr<arrow::StringArray> src, dst;
  std::vector<std::string_view> ids;  // id by local index, distinct
  mutable std::once_flag built;
  mutable std::optional<IdIndex<IdAtLocal>> locals;
  // The endpoints of every row as local indices. Kept (8 bytes an edge) because every derived
  // table and the incoming index start from them, and reading them back out of the outgoing
  // index scatters over the whole table.
  EndpointLocals by_row;
};

// Rows grouped by type in one list, like a CSR keyed by a type's slot. Built on first use and
// shared by the tables with this `_type` column: many derived tables (filtered, induced) never
// ask for their rows by type, and then the grouping would be a large part of their cost.
struct EdgeFrame::TypeIndex {
  struct Grouping {
    absl::flat_hash_map<std::string_view, std::uint32_t> slot_of;
    std::vector<std::uint32_t> offsets{0};
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> slot_of_row;
  };

  explicit TypeIndex(std::shared_ptr<arrow::StringArray> type_texts) : types(std::move(type_texts)) {}
  TypeIndex(const TypeIndex&) = delete;
  TypeIndex& operator=(const TypeIndex&) = delete;

  const Grouping& grouping() const {
    tbb::collaborative_call_once(once, [this] { if (types) build(); });
    return grouped;
  }

  std::shared_ptr<arrow::StringArray> types;  // keeps the viewed texts alive; null for `empty`

 private:
  // Two passes: give each row its type's slot and count the slots, then place the rows by slot
  // in row order, so each type's rows come out ascending in one exactly sized list.
  void build() const {
    const auto row_count = static_cast<std::uint32_t>(types->length());
    auto& slot_of_row = grouped.slot_of_row;
    slot_of_row.resize(row_count);
    std::vector<std::uint32_t> counts;
    std::string_view previous_type;
    std::uint32_t previous_slot = 0;
    for (std::uint32_t row = 0; row < row_count; ++row) {
      const std::string_view type = types->GetView(row);
      // Rows of one type often come in runs; a run needs no hashing after its first row.
      if (row == 0 || type != previous_type) {
        const auto [it, added] = grouped.slot_of.try_emplace(type, static_cast<std::uint32_t>(counts.size()));
        if (added) counts.push_back(0);
        previous_type = type;
        previous_slot = it->second;
      }
      slot_of_row[row] = previous_slot;
      ++counts[previous_slot];
    }
    grouped.offsets.resize(counts.size() + 1);
    for (std::size_t slot = 0; slot < counts.size(); ++slot) {
      grouped.offsets[slot + 1] = grouped.offsets[slot] + counts[slot];
    }
    std::vector<std::uint32_t> cursor(grouped.offsets.begin(), grouped.offsets.end() - 1);
    grouped.rows.resize(row_count);
    for (std::uint32_t row = 0; row < row_count; ++row) grouped.rows[cursor[slot_of_row[row]]++] = row;
  }

  mutable tbb::collaborative_once_flag once;
  mutable Grouping grouped;
};

struct EdgeFrame::IncomingCell {
  tbb::collaborative_once_flag once;
  std::atomic<bool> built{false};
  CsrIndex index;
};

// Empty until first use, unless made with an index.
struct EdgeFrame::OutgoingCell {
  explicit OutgoingCell(std::shared_ptr<const CsrIndex> preset = nullptr) : index(std::move(preset)) {}
  tbb::collaborative_once_flag once;
  std::shared_ptr<const CsrIndex> index;
};

EdgeFrame::EdgeFrame(std::shared_ptr<arrow::RecordBatch> batch, std::shared_ptr<const EndpointIndex> endpoints,
                     std::shared_ptr<OutgoingCell> out_cell, std::shared_ptr<const TypeIndex> types,
                     std::shared_ptr<IncomingCell> in_cell)
    : batch_(std::move(batch)),
      endpoints_(std::move(endpoints)),
      out_cell_(std::move(out_cell)),
      types_(std::move(types)),
      in_cell_(in_cell ? std::move(in_cell) : std::make_shared<IncomingCell>()) {}

EdgeFrame::EdgeFrame(const EdgeFrame& other) = default;
EdgeFrame& EdgeFrame::operator=(const EdgeFrame& other) = default;
EdgeFrame::EdgeFrame(EdgeFrame&& other) noexcept = default;
EdgeFrame& EdgeFrame::operator=(EdgeFrame&& other) noexcept = default;
EdgeFrame::~EdgeFrame() = default;

Result<EdgeFrame> EdgeFrame::from_record_batch(std::shared_ptr<arrow::RecordBatch> batch) {
  QV_TRY(check_declared_types(*batch->schema()));
  QV_TRY(check_contents(*batch));
  QV_TRY(check_user_column_names(*batch->schema(), kReservedEdgeColumns));
  QV_TRY(check_row_limit(*batch, "edge table"));
  return from_valid_batch(std::move(batch));
}

template <class NumberRows>
EdgeFrame EdgeFrame::index_batch(std::shared_ptr<arrow::RecordBatch> batch, NumberRows number_rows) {
  auto src = valid_text_column(*batch, kSrcColumn, "validated edge table has a Utf8 _src column");
  auto dst = valid_text_column(*batch, kDstColumn, "validated edge table has a Utf8 _dst column");
  auto types = valid_text_column(*batch, kTypeColumn, "validated edge table has a Utf8 _type column");
  QV_CHECK(batch->num_rows() <= kMaxTableRows, "a validated edge table fits 32-bit row positions");
  const auto rows = static_cast<std::uint32_t>(batch->num_rows());

  auto endpoints = std::make_shared<EndpointIndex>(src, dst);
  auto& [src_locals, dst_locals] = endpoints->by_row;
  src_locals.resize(rows);
  dst_locals.resize(rows);
  number_rows(*endpoints, *src, *dst, rows);
  endpoints->ids.shrink_to_fit();
  return EdgeFrame(std::move(batch), std::move(endpoints), std::make_shared<OutgoingCell>(),
                   std::make_shared<const TypeIndex>(std::move(types)));
}

EdgeFrame EdgeFrame::from_valid_batch(std::shared_ptr<arrow::RecordBatch> batch) {
  return index_batch(std::move(batch), [](EndpointIndex& endpoints, const arrow::StringArray& src,
                                          const arrow::StringArray& dst, std::uint32_t rows) {
    auto& [src_locals, dst_locals] = endpoints.by_row;
    for (std::uint32_t row = 0; row < rows; ++row) {
      // Lookups are bound by memory latency; asking for later rows' slots early overlaps the misses.
      if (row + kPrefetchRows < rows) {
        endpoints.hashing().prefetch(src.GetView(row + kPrefetchRows));
        endpoints.hashing().prefetch(dst.GetView(row + kPrefetchRows));
      }
      // Edge lists are often grouped by source; a repeated source needs no lookup.
      const std::string_view source = src.GetView(row);
      const bool same_source = row > 0 && source == src.GetView(row - 1);
      src_locals[row] = same_source ? src_locals[row - 1] : endpoints.number(source);
      dst_locals[row] = endpoints.number(dst.GetView(row));
    }
  });
}

Result<EdgeFrame> EdgeFrame::empty(std::shared_ptr<arrow::Schema> schema) {
  QV_ASSIGN_OR_RETURN(auto batch, arrow::RecordBatch::MakeEmpty(std::move(schema)));
  return EdgeFrame(std::move(batch), std::make_shared<EndpointIndex>(nullptr, nullptr),
                   std::make_shared<OutgoingCell>(), std::make_shared<const TypeIndex>(nullptr));
}

const std::shared_ptr<arrow::Schema>& EdgeFrame::schema() const { return batch_->schema(); }

std::uint32_t EdgeFrame::num_rows() const { return static_cast<std::uint32_t>(batch_->num_rows()); }

std::uint32_t EdgeFrame::node_count() const { return static_cast<std::uint32_t>(endpoints_->ids.size()); }

std::optional<std::uint32_t> EdgeFrame::node_row_idx(std::string_view id) const {
  return endpoints_->index().find(id);
}

std::string_view EdgeFrame::node_id_at(std::uint32_t local) const {
  QV_CHECK(local < node_count(), "local node index must be below the node count");
  return endpoints_->ids[local];
}

const CsrIndex& EdgeFrame::in_csr() const {
  // A collaborative once-cell: callers that arrive while the index is being built join the
  // pool work of the parallel sort instead of blocking a worker, so pool tasks cannot deadlock.
  tbb::collaborative_call_once(in_cell_->once, [this] {
    // The numbering kept every edge's endpoints as local indices, so no id is hashed again.
    in_cell_->index = CsrIndex::build_reverse(endpoints_->by_row.src, endpoints_->by_row.dst, node_count());
    in_cell_->built.store(true, std::memory_order_release);
  });
  return in_cell_->index;
}

const std::shared_ptr<const CsrIndex>& EdgeFrame::shared_out_csr() const {
  // Collaborative for the same reason as the incoming index.
  tbb::collaborative_call_once(out_cell_->once, [this] {
    if (out_cell_->index) return;
    out_cell_->index =
        std::make_shared<const CsrIndex>(CsrIndex::build(endpoints_->by_row.src, endpoints_->by_row.dst, node_count()));
  });
  return out_cell_->index;
}

const EdgeFrame::EndpointLocals& EdgeFrame::endpoint_locals() const { return endpoints_->by_row; }

bool EdgeFrame::in_csr_built() const { return in_cell_->built.load(std::memory_order_acquire); }

std::uint32_t EdgeFrame::out_degree(std::uint32_t node) const { return out_csr().degree(node); }
std::span<const std::uint32_t> EdgeFrame::out_neighbors(std::uint32_t node) const {
  return out_csr().neighbors_of(node);
}
std::span<const std::uint32_t> EdgeFrame::out_edge_ids(std::uint32_t node) const { return out_csr().edge_ids_of(node); }
std::uint32_t EdgeFrame::in_degree(std::uint32_t node) const { return in_csr().degree(node); }
std::span<const std::uint32_t> EdgeFrame::in_neighbors(std::uint32_t node) const {
  return in_csr().neighbors_of(node);
}
std::span<const std::uint32_t> EdgeFrame::in_edge_ids(std::uint32_t node) const { return in_csr().edge_ids_of(node); }

std::string_view EdgeFrame::edge_type_at(std::uint32_t row) const {
  QV_CHECK(row < num_rows(), "edge row must lie within the table");
  return types_->types->GetView(row);
}

std::vector<std::string_view> EdgeFrame::edge_types() const {
  std::vector<std::string_view> names;
  const auto& slot_of = types_->grouping().slot_of;
  names.reserve(slot_of.size());
  for (const auto& [name, slot] : slot_of) names.push_back(name);
  return names;
}

std::span<const std::uint32_t> EdgeFrame::rows_of_type(std::string_view type) const {
  const auto& grouping = types_->grouping();
  const auto it = grouping.slot_of.find(type);
  if (it == grouping.slot_of.end()) return {};
  const std::uint32_t begin = grouping.offsets[it->second];
  return std::span(grouping.rows).subspan(begin, grouping.offsets[it->second + 1] - begin);
}

std::span<const std::uint32_t> EdgeFrame::type_slots() const { return types_->grouping().slot_of_row; }

std::optional<std::uint32_t> EdgeFrame::type_slot(std::string_view type) const {
  const auto& slot_of = types_->grouping().slot_of;
  const auto it = slot_of.find(type);
  if (it == slot_of.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<arrow::Array> EdgeFrame::column(std::string_view name) const { return first_column(*batch_, name); }

std::vector<std::string_view> EdgeFrame::column_names() const { return field_names(*batch_->schema()); }

Result<EdgeFrame> EdgeFrame::filter(const arrow::BooleanArray& mask) const {
  QV_ASSIGN_OR_RETURN(const auto rows, kept_rows(*batch_, mask));
  return keep_rows(rows);
}

Result<EdgeFrame> EdgeFrame::filter_by_type(std::string_view type) const { return keep_rows(rows_of_type(type)); }

Result<EdgeFrame> EdgeFrame::filter_by_types(std::span<const std::string> types) const {
  std::vector<bool> kept(num_rows(), false);
  for (const auto& type : types) {
    for (const std::uint32_t row : rows_of_type(type)) kept[row] = true;
  }
  std::vector<std::uint32_t> rows;
  for (std::uint32_t row = 0; row < num_rows(); ++row) {
    if (kept[row]) rows.push_back(row);
  }
  return keep_rows(rows);
}

Result<EdgeFrame> EdgeFrame::keep_rows(std::span<const std::uint32_t> rows) const {
  QV_CHECK(rows.empty() || rows.back() < num_rows(), "kept edge rows lie within the table");
  const EndpointLocals& all = endpoint_locals();
  EndpointLocals kept{std::vector<std::uint32_t>(rows.size()), std::vector<std::uint32_t>(rows.size())};
  for (std::size_t position = 0; position < rows.size(); ++position) {
    kept.src[position] = all.src[rows[position]];
    kept.dst[position] = all.dst[rows[position]];
  }
  return keep_rows(rows, kept);
}

Result<EdgeFrame> EdgeFrame::keep_rows(std::span<const std::uint32_t> rows, const EndpointLocals& locals) const {
  QV_CHECK(std::adjacent_find(rows.begin(), rows.end(), std::greater_equal<>()) == rows.end(),
           "kept edge rows are ascending and distinct");
  QV_CHECK(rows.empty() || rows.back() < num_rows(), "kept edge rows lie within the table");
  QV_CHECK(locals.src.size() == rows.size() && locals.dst.size() == rows.size(),
           "endpoint locals are given for every kept edge row");
  QV_ASSIGN_OR_RETURN(auto batch, take_batch(*batch_, rows));
  const Part part{this, locals.src, locals.dst};
  return index_parts(std::move(batch), std::span(&part, 1));
}

EdgeFrame EdgeFrame::index_parts(std::shared_ptr<arrow::RecordBatch> batch, std::span<const Part> parts) {
  return index_batch(std::move(batch), [parts](EndpointIndex& endpoints, const arrow::StringArray& src,
                                               const arrow::StringArray& dst, std::uint32_t rows) {
    // Walking the rows in order and numbering each of a part's local indices at its first sight
    // gives the numbering by first appearance that hashing every endpoint would: only the first
    // sight of an id within a part is looked up. With one part, an id has one local index there,
    // so its first sight is its first appearance and needs no lookup at all.
    const bool single_source = parts.size() == 1;
    auto& [src_locals, dst_locals] = endpoints.by_row;
    constexpr std::uint32_t kUnnumbered = UINT32_MAX;
    std::uint32_t row = 0;
    for (const Part& part : parts) {
      std::vector<std::uint32_t> renumbered(part.frame->node_count(), kUnnumbered);
      const auto renumber = [&](std::uint32_t old_local, const arrow::StringArray& texts) {
        std::uint32_t& local = renumbered[old_local];
        if (local == kUnnumbered) {
          local = single_source ? endpoints.number_new(texts.GetView(row)) : endpoints.number(texts.GetView(row));
        }
        return local;
      };
      for (std::size_t k = 0; k < part.src_locals.size(); ++k, ++row) {
        QV_CHECK(row < rows, "the parts hold exactly the batch's rows");
        src_locals[row] = renumber(part.src_locals[k], src);
        dst_locals[row] = renumber(part.dst_locals[k], dst);
      }
    }
    QV_CHECK(row == rows, "the parts hold exactly the batch's rows");
  });
}

Result<EdgeFrame> EdgeFrame::select(std::span<const std::string> columns) const {
  QV_ASSIGN_OR_RETURN(auto batch, select_batch(*batch_, kReservedEdgeColumns, columns));
  // The rows are unchanged, and the endpoint and type columns are the ones the indexes read.
  return EdgeFrame(std::move(batch), endpoints_, out_cell_, types_, in_cell_);
}

Result<EdgeFrame> EdgeFrame::concat(std::span<const EdgeFrame* const> frames) {
  if (frames.empty()) return WNError(WNError::InvalidConfig{"concat requires at least one frame"});
  if (frames.size() == 1) return frames.front()->clone();
  std::vector<std::shared_ptr<arrow::RecordBatch>> batches;
  batches.reserve(frames.size());
  for (const EdgeFrame* frame : frames) batches.push_back(frame->batch());
  QV_ASSIGN_OR_RETURN(auto batch, concat_batches(batches, kReservedEdgeColumns));
  QV_TRY(check_row_limit(*batch, "edge table"));
  std::vector<Part> parts;
  for (const EdgeFrame* frame : frames) {
    parts.push_back(Part{frame, frame->endpoint_locals().src, frame->endpoint_locals().dst});
  }
  return index_parts(std::move(batch), parts);
}

EdgeFrame EdgeFrame::with_out_csr(std::shared_ptr<const CsrIndex> index) const {
  return EdgeFrame(batch_, endpoints_, std::make_shared<OutgoingCell>(std::move(index)), types_, in_cell_);
}

}  // namespace quivel
