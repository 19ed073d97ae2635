#include "io/parquet/parquet_graph.h"

#include <arrow/array/array_base.h>
#include <arrow/buffer.h>
#include <arrow/io/file.h>
#include <arrow/io/memory.h>
#include <arrow/ipc/dictionary.h>
#include <arrow/ipc/reader.h>
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <arrow/util/base64.h>
#include <arrow/util/key_value_metadata.h>
#include <parquet/arrow/reader.h>
#include <parquet/arrow/writer.h>
#include <parquet/exception.h>
#include <parquet/file_reader.h>
#include <parquet/metadata.h>
#include <parquet/properties.h>

#include "core/graph/weftnet.h"
#include "io/file_batch.h"
#include "io/file_io.h"

namespace quivel::io {
namespace {

std::shared_ptr<parquet::WriterProperties> writer_properties() {
  // The library's defaults today, set anyway: the files must not change when they do.
  return parquet::WriterProperties::Builder()
      .compression(parquet::Compression::UNCOMPRESSED)
      ->enable_dictionary()
      ->enable_statistics()
      ->data_pagesize(1 << 20)
      ->max_rows_per_page(20'000)
      ->max_row_group_length(1 << 20)
      ->build();
}

// The Arrow schema rides along, so Int8 and the other types Parquet lacks come back.
std::shared_ptr<parquet::ArrowWriterProperties> arrow_writer_properties() {
  return parquet::ArrowWriterProperties::Builder().store_schema()->build();
}

/// The Arrow schema a writer stored in the file, or null when there is none that can be read.
std::shared_ptr<arrow::Schema> stored_schema(parquet::arrow::FileReader& reader) {
  const auto metadata = reader.parquet_reader()->metadata()->key_value_metadata();
  if (!metadata) return nullptr;
  const arrow::Result<std::string> text = metadata->Get("ARROW:schema");
  if (!text.ok()) return nullptr;
  arrow::Result<std::string> decoded = arrow::util::base64_decode(*text);
  if (!decoded.ok()) return nullptr;
  arrow::io::BufferReader input(arrow::Buffer::FromString(std::move(*decoded)));
  arrow::ipc::DictionaryMemo dictionaries;
  arrow::Result<std::shared_ptr<arrow::Schema>> schema = arrow::ipc::ReadSchema(&input, &dictionaries);
  return schema.ok() ? *schema : nullptr;
}

/// Parquet names the items of every list "element", whatever Arrow called them, so a `_label`
/// would come back as another type than it was written as. A column whose type differs from the
/// stored one in such names only is viewed as the stored type, without a copy.
std::shared_ptr<arrow::RecordBatch> with_stored_types(std::shared_ptr<arrow::RecordBatch> batch,
                                                      const arrow::Schema* stored) {
  if (!stored || stored->num_fields() != batch->num_columns()) return batch;
  arrow::FieldVector fields = batch->schema()->fields();
  arrow::ArrayVector columns = batch->columns();
  bool changed = false;
  for (int column = 0; column < batch->num_columns(); ++column) {
    const std::shared_ptr<arrow::DataType>& type = stored->field(column)->type();
    if (fields[column]->type()->Equals(*type, /*check_metadata=*/true)) continue;  // names count only so
    arrow::Result<std::shared_ptr<arrow::Array>> view = columns[column]->View(type);
    if (!view.ok()) continue;
    columns[column] = *std::move(view);
    fields[column] = fields[column]->WithType(type);
    changed = true;
  }
  if (!changed) return batch;
  return arrow::RecordBatch::Make(arrow::schema(std::move(fields), batch->schema()->metadata()), batch->num_rows(),
                                  std::move(columns));
}

Result<void> write_batch(const arrow::RecordBatch& batch, PendingFile& file) {
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::io::FileOutputStream> sink,
                      arrow::io::FileOutputStream::Open(file.release_descriptor()));
  try {
    QV_ASSIGN_OR_RETURN(std::unique_ptr<parquet::arrow::FileWriter> writer,
                        parquet::arrow::FileWriter::Open(*batch.schema(), arrow::default_memory_pool(), sink,
                                                         writer_properties(),
                                                         arrow_writer_properties()));
    if (batch.num_rows() > 0) QV_TRY(writer->WriteRecordBatch(batch));
    QV_TRY(writer->Close());
  } catch (const parquet::ParquetException& error) {
    return library_error(error.what());
  }
  QV_TRY(sink->Close());
  return {};
}

/// All rows of a Parquet file as one validated batch, passed through `checked_file_batch` with
/// `table_name` naming it.
Result<std::shared_ptr<arrow::RecordBatch>> read_batch(const std::filesystem::path& path, std::string_view table_name) {
  // Opened here rather than by Arrow so a missing file reports the system's own error.
  QV_ASSIGN_OR_RETURN(const int descriptor, open_for_reading(path));
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::io::ReadableFile> file, arrow::io::ReadableFile::Open(descriptor));
  try {
    parquet::arrow::FileReaderBuilder builder;
    QV_TRY(builder.Open(file));
    parquet::ArrowReaderProperties properties;
    properties.set_use_threads(true);
    QV_ASSIGN_OR_RETURN(std::unique_ptr<parquet::arrow::FileReader> reader, builder.properties(properties)->Build());
    QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Table> table, reader->ReadTable());
    // The file is untrusted: every chunk is checked before a kernel joins them.
    QV_TRY(table->ValidateFull());
    // A file without row groups still has its schema: it reads as a batch of no rows.
    std::shared_ptr<arrow::RecordBatch> batch;
    if (table->num_rows() == 0) {
      QV_ASSIGN_OR_RETURN(batch, arrow::RecordBatch::MakeEmpty(table->schema()));
    } else {
      QV_ASSIGN_OR_RETURN(batch, table->CombineChunksToBatch());
    }
    std::shared_ptr<arrow::RecordBatch> restored = with_stored_types(batch, stored_schema(*reader).get());
    if (restored != batch) {
      QV_TRY(restored->ValidateFull());
    }
    return checked_file_batch(std::move(restored), table_name);
  } catch (const parquet::ParquetException& error) {
    return library_error(error.what());
  }
}

}  // namespace

Result<void> write_record_batch_parquet(const arrow::RecordBatch& batch, const std::filesystem::path& path) {
  QV_ASSIGN_OR_RETURN(PendingFile file, PendingFile::create(path));
  QV_TRY(write_batch(batch, file));
  return file.commit();
}

Result<void> write_parquet_graph(const Weftnet& graph, const std::filesystem::path& nodes_path,
                                 const std::filesystem::path& edges_path) {
  QV_ASSIGN_OR_RETURN(PendingFile nodes_file, PendingFile::create(nodes_path));
  QV_TRY(write_batch(*graph.nodes().batch(), nodes_file));
  QV_ASSIGN_OR_RETURN(PendingFile edges_file, PendingFile::create(edges_path));
  QV_TRY(write_batch(*graph.edges().batch(), edges_file));
  QV_TRY(nodes_file.commit());
  return edges_file.commit();
}

Result<Weftnet> read_parquet_graph(const std::filesystem::path& nodes_path, const std::filesystem::path& edges_path) {
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> node_batch, read_batch(nodes_path, "node"));
  QV_ASSIGN_OR_RETURN(NodeFrame nodes, NodeFrame::from_record_batch(std::move(node_batch)));
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> edge_batch, read_batch(edges_path, "edge"));
  QV_ASSIGN_OR_RETURN(EdgeFrame edges, EdgeFrame::from_record_batch(std::move(edge_batch)));
  return Weftnet::make(std::move(nodes), std::move(edges));
}

}  // namespace quivel::io
