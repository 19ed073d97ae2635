#include "io/wnb/wnb_writer.h"

#include <bit>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_set.h>
#include <arrow/array.h>
#include <arrow/buffer.h>
#include <arrow/io/memory.h>
#include <arrow/ipc/writer.h>
#include <arrow/record_batch.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_sort.h>

#include "core/graph/weftnet.h"
#include "io/file_io.h"
#include "io/wnb/block_codec.h"
#include "io/wnb/wnb_json.h"

namespace quivel::io {
namespace {

/// Where the message metadata and every buffer of a message body start, in bytes.
constexpr std::int32_t kIpcAlignment = 64;

// Slots of the fields of Arrow's IPC message tables that a body laid out anew changes.
constexpr int kMessageHeaderType = 1;
constexpr int kMessageHeader = 2;
constexpr int kMessageBodyLength = 3;
constexpr int kDictionaryBatchData = 1;
constexpr int kRecordBatchBuffers = 2;
constexpr std::uint8_t kRecordBatchHeader = 3;
constexpr std::uint8_t kDictionaryBatchHeader = 2;
/// A `Buffer` entry of a record batch: its offset in the body, then its length, both 64-bit.
constexpr std::size_t kBufferEntrySize = 16;

/// Arrow pads each body buffer to 8 bytes itself; this supplies the rest up to `kIpcAlignment`.
alignas(kIpcAlignment) constexpr std::uint8_t kPaddingZeros[kIpcAlignment - 8] = {};

static_assert(std::endian::native == std::endian::little, "flatbuffers are read and patched in place");

std::int64_t round_up(std::int64_t size, std::int64_t multiple) { return (size + multiple - 1) / multiple * multiple; }

/// A flatbuffer read and patched in place. It comes from Arrow's own writer, so a position out of
/// range or a table of another shape is a fault here, never in any input.
class Flatbuffer {
 public:
  explicit Flatbuffer(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

  template <class T>
  T load(std::size_t at) const {
    QV_CHECK(at <= bytes_.size() && sizeof(T) <= bytes_.size() - at, "flatbuffer position within the message");
    T value;
    std::memcpy(&value, bytes_.data() + at, sizeof(T));
    return value;
  }
  template <class T>
  void store(std::size_t at, T value) {
    load<T>(at);
    std::memcpy(bytes_.data() + at, &value, sizeof(T));
  }

  /// The position an offset stored at `at` points to.
  std::size_t target(std::size_t at) const { return at + load<std::uint32_t>(at); }
  std::size_t root_table() const { return target(0); }

  /// The position of the field in `slot` of the table at `table`, or 0 when the field is left out
  /// (a scalar at its default value).
  std::size_t field(std::size_t table, int slot) const {
    const std::size_t vtable = table - static_cast<std::size_t>(std::int64_t{load<std::int32_t>(table)});
    const std::size_t entry = 4 + 2 * static_cast<std::size_t>(slot);
    if (entry >= load<std::uint16_t>(vtable)) return 0;
    const std::uint16_t offset = load<std::uint16_t>(vtable + entry);
    return offset == 0 ? 0 : table + offset;
  }
  std::size_t required_field(std::size_t table, int slot) const {
    const std::size_t at = field(table, slot);
    QV_CHECK(at != 0, "Arrow writes every table and vector field of a batch message");
    return at;
  }

 private:
  std::span<std::uint8_t> bytes_;
};

/// `payload`, a record batch or dictionary batch message, with every buffer of its body starting
/// at a multiple of `kIpcAlignment`: padding buffers go between the body buffers, and the offsets
/// and body length of the metadata are rewritten. Only values change, so the metadata keeps its
/// size and its flatbuffer stays valid.
arrow::Result<arrow::ipc::IpcPayload> with_aligned_body(const arrow::ipc::IpcPayload& payload) {
  ARROW_ASSIGN_OR_RAISE(std::shared_ptr<arrow::Buffer> metadata, arrow::AllocateBuffer(payload.metadata->size()));
  std::memcpy(metadata->mutable_data(), payload.metadata->data(), static_cast<std::size_t>(metadata->size()));
  Flatbuffer message({metadata->mutable_data(), static_cast<std::size_t>(metadata->size())});

  const std::size_t root = message.root_table();
  const bool dictionary = payload.type == arrow::ipc::MessageType::DICTIONARY_BATCH;
  QV_CHECK(message.load<std::uint8_t>(message.required_field(root, kMessageHeaderType)) ==
               (dictionary ? kDictionaryBatchHeader : kRecordBatchHeader),
           "the message header is the payload's kind");
  std::size_t batch = message.target(message.required_field(root, kMessageHeader));
  if (dictionary) batch = message.target(message.required_field(batch, kDictionaryBatchData));
  const std::size_t entries = message.target(message.required_field(batch, kRecordBatchBuffers));
  QV_CHECK(message.load<std::uint32_t>(entries) == payload.body_buffers.size(), "one Buffer entry per body buffer");

  arrow::ipc::IpcPayload aligned = payload;
  aligned.body_buffers.clear();
  std::int64_t packed = 0;  // where Arrow put the buffer
  std::int64_t offset = 0;  // where it goes now
  for (std::size_t index = 0; index < payload.body_buffers.size(); ++index) {
    const std::shared_ptr<arrow::Buffer>& buffer = payload.body_buffers[index];
    // An absent buffer, such as the validity bitmap of a column without nulls, takes no room.
    const std::int64_t size = buffer ? buffer->size() : 0;
    const std::size_t entry = entries + 4 + index * kBufferEntrySize;
    QV_CHECK(message.load<std::int64_t>(entry) == packed && message.load<std::int64_t>(entry + 8) == size,
             "the metadata describes the body buffers in order, each padded to 8 bytes");
    message.store(entry, offset);
    aligned.body_buffers.push_back(buffer);
    const std::int64_t padding = round_up(size, kIpcAlignment) - round_up(size, 8);
    if (padding != 0) aligned.body_buffers.push_back(std::make_shared<arrow::Buffer>(kPaddingZeros, padding));
    packed += round_up(size, 8);
    offset += round_up(size, kIpcAlignment);
  }
  QV_CHECK(packed == payload.body_length, "the body is its buffers, each padded to 8 bytes");
  // A body length of 0 is left out of the metadata; an empty body stays empty.
  if (offset != 0) message.store(message.required_field(root, kMessageBodyLength), offset);
  aligned.body_length = offset;
  aligned.metadata = std::move(metadata);
  return aligned;
}

/// Arrow's IPC file writer, handed each batch message with its body laid out by `with_aligned_body`.
class AlignedBodyFileWriter final : public arrow::ipc::internal::IpcPayloadWriter {
 public:
  explicit AlignedBodyFileWriter(std::unique_ptr<arrow::ipc::internal::IpcPayloadWriter> file)
      : file_(std::move(file)) {}

  arrow::Status Start() override { return file_->Start(); }
  arrow::Status WritePayload(const arrow::ipc::IpcPayload& payload) override {
    if (payload.type != arrow::ipc::MessageType::RECORD_BATCH &&
        payload.type != arrow::ipc::MessageType::DICTIONARY_BATCH) {
      return file_->WritePayload(payload);
    }
    ARROW_ASSIGN_OR_RAISE(const arrow::ipc::IpcPayload aligned, with_aligned_body(payload));
    return file_->WritePayload(aligned);
  }
  arrow::Status Close() override { return file_->Close(); }

 private:
  std::unique_ptr<arrow::ipc::internal::IpcPayloadWriter> file_;
};

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

std::vector<std::string> owned(const std::vector<std::string_view>& views) {
  return std::vector<std::string>(views.begin(), views.end());
}

void append_le(std::string& out, std::uint64_t value, int bytes) {
  for (int byte = 0; byte < bytes; ++byte) out.push_back(static_cast<char>(value >> (8 * byte)));
}

std::span<const std::uint8_t> bytes_of(const arrow::Buffer& buffer) {
  return {buffer.data(), static_cast<std::size_t>(buffer.size())};
}

/// Every id with its row, byte-sorted by id (ids are unique in a node table).
std::vector<std::pair<std::string_view, std::uint32_t>> ids_by_text(const NodeFrame& nodes) {
  std::vector<std::pair<std::string_view, std::uint32_t>> ids(nodes.num_rows());
  for (std::uint32_t row = 0; row < nodes.num_rows(); ++row) ids[row] = {nodes.id_at(row), row};
  tbb::parallel_sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

Result<std::vector<std::string>> collect_node_labels(const NodeFrame& nodes) {
  const std::shared_ptr<arrow::Array> column = nodes.column("_label");
  if (!column) return WNError(WNError::MissingReservedColumn{"_label"});
  const auto* lists = dynamic_cast<const arrow::ListArray*>(column.get());
  if (!lists) return WNError(WNError::ReservedColumnType{"_label", "List<Utf8>", "non-List array"});
  const auto* items = dynamic_cast<const arrow::StringArray*>(lists->values().get());
  if (!items) return WNError(WNError::ReservedColumnType{"_label", "List<Utf8>", "non-Utf8 child array"});
  absl::flat_hash_set<std::string_view> distinct;
  for (std::int64_t item = 0; item < items->length(); ++item) {
    if (items->IsValid(item)) distinct.insert(items->GetView(item));
  }
  std::vector<std::string> labels(distinct.begin(), distinct.end());
  std::sort(labels.begin(), labels.end());
  return labels;
}

std::vector<std::string> collect_edge_types(const EdgeFrame& edges) {
  std::vector<std::string> types = owned(edges.edge_types());
  std::sort(types.begin(), types.end());
  return types;
}

Result<std::shared_ptr<arrow::Buffer>> encode_record_batch(const arrow::RecordBatch& batch) {
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::io::BufferOutputStream> sink, arrow::io::BufferOutputStream::Create());
  arrow::ipc::IpcWriteOptions options = arrow::ipc::IpcWriteOptions::Defaults();
  options.alignment = kIpcAlignment;
  // Arrow's file writer pads body buffers to 8 bytes only; its messages pass through one that
  // pads them to 64 on their way to it. Dictionaries are written as Arrow's own file writer would.
  QV_ASSIGN_OR_RETURN(std::unique_ptr<arrow::ipc::internal::IpcPayloadWriter> file_writer,
                      arrow::ipc::internal::MakePayloadFileWriter(sink.get(), batch.schema(), options));
  QV_ASSIGN_OR_RETURN(std::unique_ptr<arrow::ipc::RecordBatchWriter> writer,
                      arrow::ipc::internal::OpenRecordBatchWriter(
                          std::make_unique<AlignedBodyFileWriter>(std::move(file_writer)), batch.schema(), options));
  QV_TRY(writer->WriteRecordBatch(batch));
  QV_TRY(writer->Close());
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Buffer> file, sink->Finish());
  return file;
}

Result<std::string> wnb_image(const Weftnet& graph, const WnbWriteOptions& options) {
  const NodeFrame& nodes = graph.nodes();
  const EdgeFrame& edges = graph.edges();

  std::string schema;
  if (options.schema) {
    QV_ASSIGN_OR_RETURN(schema, compact_json(*options.schema));
  }
  QV_ASSIGN_OR_RETURN(std::vector<std::string> labels, collect_node_labels(nodes));
  std::vector<std::string> types = collect_edge_types(edges);

  WnbHeader header;
  header.created_at = utc_now();
  header.node_count = nodes.num_rows();
  header.edge_count = edges.num_rows();
  header.has_schema = !schema.empty();
  header.compression = compression_name(options.compression);
  header.node_columns = owned(nodes.column_names());
  header.edge_columns = owned(edges.column_names());
  header.node_labels = labels;
  header.edge_types = types;
  QV_ASSIGN_OR_RETURN(header.metadata, metadata_json(options.metadata));
  QV_ASSIGN_OR_RETURN(const std::string header_text, header_json(header));
  if (header_text.size() > UINT32_MAX) {
    return library_error("wnb header of " + std::to_string(header_text.size()) +
                         " bytes exceeds the 4 GiB its length field holds");
  }

  // The tables and the index are encoded side by side on the pool; their failures are reported
  // in the order the steps are written: both tables' IPC files, both blocks, then the index.
  struct Encoded {
    std::optional<Result<std::shared_ptr<arrow::Buffer>>> ipc;
    std::optional<Result<std::string>> block;
  };
  Encoded node, edge;
  const auto encode_table = [&](const arrow::RecordBatch& batch, Encoded& out) {
    out.ipc = encode_record_batch(batch);
    if (out.ipc->ok()) out.block = compress_block(bytes_of(***out.ipc), options.compression);
  };
  std::optional<Result<std::string>> index_text, index_block;
  tbb::parallel_invoke([&] { encode_table(*nodes.batch(), node); }, [&] { encode_table(*edges.batch(), edge); },
                       [&] {
                         index_text = index_json(ids_by_text(nodes), labels, types);
                         if (!index_text->ok()) return;
                         const std::string& text = **index_text;
                         index_block = compress_block(
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, options.compression);
                       });
  QV_TRY(*node.ipc);
  QV_TRY(*edge.ipc);
  QV_TRY(*node.block);
  QV_TRY(*edge.block);
  QV_TRY(*index_text);
  QV_TRY(*index_block);
  const std::string& node_block = **node.block;
  const std::string& edge_block = **edge.block;
  const std::string& index_block_bytes = **index_block;

  std::string image;
  image.reserve(kWnbMinimumSize + header_text.size() + 4 * 8 + schema.size() + node_block.size() +
                edge_block.size() + index_block_bytes.size() + 256);
  image.append(kWnbMagic.data(), kWnbMagic.size());
  append_le(image, kWnbVersionMajor, 2);
  append_le(image, kWnbVersionMinor, 2);
  WnbFooter footer;
  footer.header_offset = image.size();
  append_le(image, header_text.size(), 4);
  image += header_text;
  // Each block: its offset is where its 64-bit length goes.
  const auto append_block = [&](std::uint64_t& offset, std::string_view block) {
    offset = image.size();
    append_le(image, block.size(), 8);
    image += block;
  };
  append_block(footer.schema_offset, schema);
  append_block(footer.node_offset, node_block);
  append_block(footer.edge_offset, edge_block);
  append_block(footer.index_offset, index_block_bytes);
  footer.footer_offset = image.size();
  const std::string footer_text = footer_json(footer);
  image += footer_text;
  append_le(image, footer_text.size(), 8);
  return image;
}

Result<void> write_wnb(const Weftnet& graph, const std::filesystem::path& path, const WnbWriteOptions& options) {
  QV_ASSIGN_OR_RETURN(const std::string image, wnb_image(graph, options));
  return replace_file(path, image);
}

}  // namespace quivel::io
