#include "io/parquet/parquet_graph.h"

#include <fcntl.h>

#include <cerrno>

#include <arrow/io/file.h>
#include <arrow/memory_pool.h>
#include <arrow/record_batch.h>
#include <arrow/table.h>
#include <parquet/arrow/reader.h>
#include <parquet/arrow/writer.h>
#include <parquet/exception.h>
#include <parquet/properties.h>

#include "core/graph/weftnet.h"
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

// The Arrow schema rides along, so Int8 and the other types Parquet lacks come back; list items
// keep Arrow's own field name, so a `_label` read back is the type it was written as.
std::shared_ptr<parquet::ArrowWriterProperties> arrow_writer_properties() {
  return parquet::ArrowWriterProperties::Builder().store_schema()->disable_compliant_nested_types()->build();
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

/// All rows of a Parquet file as one validated batch.
Result<std::shared_ptr<arrow::RecordBatch>> read_batch(const std::filesystem::path& path) {
  // Opened here rather than by Arrow so a missing file reports the system's own error.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return WNError(WNError::IoError{IoFailure::from_errno(errno)});
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::io::ReadableFile> file, arrow::io::ReadableFile::Open(descriptor));
  try {
    parquet::arrow::FileReaderBuilder builder;
    QV_TRY(builder.Open(file));
    parquet::ArrowReaderProperties properties;
    properties.set_use_threads(true);
    QV_ASSIGN_OR_RETURN(std::unique_ptr<parquet::arrow::FileReader> reader, builder.properties(properties)->Build());
    QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::Table> table, reader->ReadTable());
    // A file without row groups still has its schema: it reads as a batch of no rows.
    std::shared_ptr<arrow::RecordBatch> batch;
    if (table->num_rows() == 0) {
      QV_ASSIGN_OR_RETURN(batch, arrow::RecordBatch::MakeEmpty(table->schema()));
    } else {
      QV_ASSIGN_OR_RETURN(batch, table->CombineChunksToBatch());
    }
    QV_TRY(batch->ValidateFull());
    return batch;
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
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> node_batch, read_batch(nodes_path));
  QV_ASSIGN_OR_RETURN(NodeFrame nodes, NodeFrame::from_record_batch(std::move(node_batch)));
  QV_ASSIGN_OR_RETURN(std::shared_ptr<arrow::RecordBatch> edge_batch, read_batch(edges_path));
  QV_ASSIGN_OR_RETURN(EdgeFrame edges, EdgeFrame::from_record_batch(std::move(edge_batch)));
  return Weftnet::make(std::move(nodes), std::move(edges));
}

}  // namespace quivel::io
