/*
 * Reads a .wnb image in a fixed order. It checks the envelope's size, magic and version, locates
 * the footer through the length stored in the last eight bytes, checks the footer's offsets, and
 * parses the header they lead to. Every slice goes through read_fixed, which bounds-checks it
 * against the image. The node, edge and index blocks are decoded in parallel, then their row
 * counts are cross-checked against the header and the index. Node and edge frames are built in
 * parallel, the optional column projection is applied, and the two frames are joined into the
 * result.
 */
#include "io/wnb/wnb_reader.h"

#include <cstring>
#include <optional>
#include <string_view>

#include <arrow/buffer.h>
#include <arrow/io/memory.h>
#include <arrow/ipc/reader.h>
#include <arrow/record_batch.h>
#include <oneapi/tbb/parallel_invoke.h>

#include "core/graph/weftnet.h"
#include "io/file_batch.h"
#include "io/file_io.h"
#include "io/wnb/block_codec.h"
#include "io/wnb/wnb_json.h"

namespace quivel::io {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Unsigned little-endian: bytes {0x34, 0x12} give 0x1234. The callers pass 2, 4 or 8 bytes.
std::uint64_t read_le(Bytes bytes) {
  std::uint64_t value = 0;
  for (std::size_t byte = 0; byte < bytes.size(); ++byte) value |= std::uint64_t{bytes[byte]} << (8 * byte);
  return value;
}

// A view into the image without copying, valid only while the image is.
std::string_view text_of(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

Result<std::uint64_t> checked_end(std::uint64_t start, std::uint64_t length, std::uint64_t file_length) {
  std::uint64_t end = 0;
  // For example, start 2^64 - 4 with length 8 would wrap to a small end, so it is refused instead.
  if (__builtin_add_overflow(start, length, &end)) return WNError(WNError::ParseError{"wnb block length overflow"});
  // An end equal to file_length is allowed: the block then ends at the last byte.
  if (end > file_length) return WNError(WNError::ParseError{"wnb block extends past file end"});
  return end;
}

Result<void> validate_footer(const WnbFooter& footer, std::uint64_t file_length) {
  const std::uint64_t offsets[] = {footer.header_offset, footer.schema_offset, footer.node_offset,
                                   footer.edge_offset,   footer.index_offset,  footer.footer_offset};
  for (std::size_t i = 1; i < std::size(offsets); ++i) {
    // Blocks must appear in file order, header, schema, node, edge, index, footer, so equal node
    // and edge offsets are refused. Block lengths are checked later by read_fixed.
    if (offsets[i - 1] >= offsets[i]) return WNError(WNError::ParseError{"wnb footer offsets are not strictly increasing"});
  }
  if (footer.footer_offset >= file_length) return WNError(WNError::ParseError{"wnb footer offset is out of bounds"});
  return {};
}

/// The bytes of the block whose 64-bit length prefix is at `offset`, its encoding undone.
Result<std::shared_ptr<arrow::Buffer>> decode_block(Bytes image, std::uint64_t offset, WnbCompression mode) {
  QV_ASSIGN_OR_RETURN(const Bytes prefix, read_fixed(image, offset, 8));
  // Reading the prefix first proves offset + 8 is within the image, so this addition cannot wrap.
  QV_ASSIGN_OR_RETURN(const Bytes block, read_fixed(image, offset + 8, read_le(prefix)));
  return decompress_block(block, mode);
}

/// The one record batch of the block's Arrow IPC file, validated in full and made fit to hand on
/// (`checked_file_batch`, `table` naming it): its bytes come from the file and are trusted by
/// nothing downstream.
Result<std::shared_ptr<arrow::RecordBatch>> decode_block_batch(Bytes image, std::uint64_t offset, WnbCompression mode,
                                                               std::string_view table) {
  QV_ASSIGN_OR_RETURN(const std::shared_ptr<arrow::Buffer> payload, decode_block(image, offset, mode));
  auto source = std::make_shared<arrow::io::BufferReader>(payload);
  QV_ASSIGN_OR_RETURN(const std::shared_ptr<arrow::ipc::RecordBatchFileReader> reader,
                      arrow::ipc::RecordBatchFileReader::Open(source));
  // The count is checked both before and after reading batch 0, so zero batches and several
  // batches give different errors.
  if (reader->num_record_batches() == 0) return WNError(WNError::ParseError{"arrow ipc block is empty"});
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> batch, reader->ReadRecordBatch(0));
  if (reader->num_record_batches() > 1) {
    return WNError(WNError::ParseError{"wnb blocks must contain exactly one record batch"});
  }
  // ValidateFull checks every buffer and offset of the batch, not only its structure, before any
  // column is used.
  QV_TRY(batch->ValidateFull());
  return checked_file_batch(std::move(batch), table);
}

/// The index record of the block at `offset`.
Result<WnbIndex> decode_json_block(Bytes image, std::uint64_t offset, WnbCompression mode) {
  QV_ASSIGN_OR_RETURN(const std::shared_ptr<arrow::Buffer> text, decode_block(image, offset, mode));
  // The index is encoded like the data blocks and then parsed as a JSON record.
  return parse_index({reinterpret_cast<const char*>(text->data()), static_cast<std::size_t>(text->size())});
}

/// Every requested name must be one of the header's columns; `prefix` tells the tables apart.
Result<void> check_requested(const std::vector<std::string>& requested, const std::vector<std::string>& available,
                             std::string_view prefix) {
  for (const std::string& name : requested) {
    if (std::find(available.begin(), available.end(), name) == available.end()) {
      // The first missing name is reported with its prefix, for example "_node:age".
      return WNError(WNError::ColumnNotFound{std::string(prefix) + name});
    }
  }
  return {};
}

template <class Frame>
Result<Frame> apply_projection(Frame frame, const std::optional<std::vector<std::string>>& requested,
                               const std::vector<std::string>& available, std::string_view prefix) {
  // Without a request every column is kept.
  if (!requested) return frame;
  // Names are checked against the header's column list before the frame selects them.
  QV_TRY(check_requested(*requested, available, prefix));
  return frame.select(*requested);
}

}  // namespace

Result<std::span<const std::uint8_t>> read_fixed(Bytes image, std::uint64_t offset, std::uint64_t size) {
  QV_ASSIGN_OR_RETURN(const std::uint64_t end, checked_end(offset, size, image.size()));
  // The subspan covers offset to offset + size, both already known to lie within the image.
  return image.subspan(offset, end - offset);
}

Result<Weftnet> read_wnb(const std::filesystem::path& path) {
  QV_ASSIGN_OR_RETURN(const std::shared_ptr<arrow::Buffer> image, read_file(path));
  // The whole file is held in memory and read with default options, which keep every column.
  return read_wnb_bytes_with_options({image->data(), static_cast<std::size_t>(image->size())}, {});
}

Result<Weftnet> read_wnb_bytes_with_options(Bytes image, const WnbReadOptions& options) {
  const std::uint64_t length = image.size();
  // Twenty bytes cover the magic, both versions, the header length prefix and the footer length.
  if (length < kWnbMinimumSize) return WNError(WNError::ParseError{"wnb file is too short"});
  if (std::memcmp(image.data(), kWnbMagic.data(), kWnbMagic.size()) != 0) {
    return WNError(WNError::ParseError{"invalid wnb magic"});
  }
  // Bytes 8–9 hold the major version. It is checked before the minor, so a file with both wrong
  // reports the major.
  const std::uint64_t major = read_le(image.subspan(8, 2));
  if (major != kWnbVersionMajor) {
    return WNError(WNError::UnsupportedOperation{"unsupported wnb major version " + std::to_string(major)});
  }
  const std::uint64_t minor = read_le(image.subspan(10, 2));
  if (minor != kWnbVersionMinor) {
    return WNError(WNError::UnsupportedOperation{"unsupported wnb minor version " + std::to_string(minor)});
  }

  const std::uint64_t footer_length = read_le(image.subspan(length - 8, 8));
  // This keeps the footer's start, length - 8 - footer_length, at or above 0. With length 100, 92
  // is accepted and 93 refused.
  if (footer_length > length - 8) return WNError(WNError::ParseError{"invalid wnb footer length"});
  QV_ASSIGN_OR_RETURN(const WnbFooter footer,
                      parse_footer(text_of(image.subspan(length - 8 - footer_length, footer_length))));
  // The offsets are checked before any of them is used to read.
  QV_TRY(validate_footer(footer, length));

  // The header length prefix is 32 bits, unlike the 64-bit prefixes of the other blocks.
  QV_ASSIGN_OR_RETURN(const Bytes header_prefix, read_fixed(image, footer.header_offset, 4));
  // The previous read proves header_offset + 4 is within the image.
  QV_ASSIGN_OR_RETURN(const Bytes header_text, read_fixed(image, footer.header_offset + 4, read_le(header_prefix)));
  QV_ASSIGN_OR_RETURN(const WnbHeader header, parse_header(text_of(header_text)));
  // The envelope versions already equal the constants, so this also requires the header to agree
  // with the envelope.
  if (header.wnb_version_major != kWnbVersionMajor || header.wnb_version_minor != kWnbVersionMinor) {
    return WNError(WNError::SchemaMismatch{"header version does not match envelope version"});
  }
  QV_ASSIGN_OR_RETURN(const WnbCompression mode, parse_compression(header.compression));
  QV_ASSIGN_OR_RETURN(const Bytes schema_prefix, read_fixed(image, footer.schema_offset, 8));
  // Only the schema block's length is read: a nonzero length must appear exactly when has_schema
  // is true.
  if ((read_le(schema_prefix) != 0) != header.has_schema) {
    return WNError(WNError::SchemaMismatch{"header has_schema does not match schema block length"});
  }

  // The three blocks decode side by side on the pool, then the two frames are built side by
  // side; failures are still reported in the order of the checks.
  std::optional<Result<std::shared_ptr<arrow::RecordBatch>>> node_decoded, edge_decoded;
  std::optional<Result<WnbIndex>> index_decoded;
  // Each task writes only its own optional, and all three only read the shared image.
  tbb::parallel_invoke([&] { node_decoded = decode_block_batch(image, footer.node_offset, mode, "node"); },
                       [&] { edge_decoded = decode_block_batch(image, footer.edge_offset, mode, "edge"); },
                       [&] { index_decoded = decode_json_block(image, footer.index_offset, mode); });
  // The node result is checked before the edge result, whichever task finished first.
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> node_batch, std::move(*node_decoded));
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> edge_batch, std::move(*edge_decoded));
  const auto node_rows = static_cast<std::uint64_t>(node_batch->num_rows());
  const auto edge_rows = static_cast<std::uint64_t>(edge_batch->num_rows());
  // Counts are compared before the index result is looked at, so a count mismatch takes priority
  // over an index error.
  if (node_rows != header.node_count || edge_rows != header.edge_count) {
    return WNError(WNError::SchemaMismatch{"header counts do not match payload counts: nodes " +
                                           std::to_string(header.node_count) + " vs " + std::to_string(node_rows) +
                                           ", edges " + std::to_string(header.edge_count) + " vs " +
                                           std::to_string(edge_rows)});
  }

  QV_ASSIGN_OR_RETURN(const WnbIndex index, std::move(*index_decoded));
  // Three node rows with only ids "a" and "b", for example, give a size of 2 and fail here.
  if (index.node_id_to_row_size != node_rows) {
    return WNError(WNError::SchemaMismatch{"index node_id_to_row size does not match node row count"});
  }

  std::optional<Result<NodeFrame>> node_frame;
  std::optional<Result<EdgeFrame>> edge_frame;
  // The batches are moved into the frames, so they are not used after this call.
  tbb::parallel_invoke([&] { node_frame = NodeFrame::from_record_batch(std::move(node_batch)); },
                       [&] { edge_frame = EdgeFrame::from_record_batch(std::move(edge_batch)); });
  QV_ASSIGN_OR_RETURN(NodeFrame nodes, std::move(*node_frame));
  QV_ASSIGN_OR_RETURN(EdgeFrame edges, std::move(*edge_frame));
  // Projection runs only after both frames are built, with nodes checked before edges.
  QV_ASSIGN_OR_RETURN(nodes, apply_projection(std::move(nodes), options.node_columns, header.node_columns, "_node:"));
  QV_ASSIGN_OR_RETURN(edges, apply_projection(std::move(edges), options.edge_columns, header.edge_columns, "_edge:"));
  // Weftnet::make can still fail; its result is returned unchanged.
  return Weftnet::make(std::move(nodes), std::move(edges));
}

}  // namespace quivel::io
