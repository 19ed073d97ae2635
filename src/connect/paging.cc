/*
 * Pulls a node or edge table from a store page by page, stepping the offset by the batch size
 * after each full page, and concatenates the pages once at the end; the template is built only for
 * the two frame types below.
 */
#include "connect/paging.h"

#include <vector>

#include <arrow/record_batch.h>

#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"

namespace quivel::connect {

template <class Frame>
Result<Frame> load_pages(std::uint64_t batch_size, bool paged,
                         absl::FunctionRef<Result<Frame>(std::uint64_t offset)> fetch) {
  std::vector<Frame> pages;
  for (std::uint64_t offset = 0;; offset += batch_size) {
    QV_ASSIGN_OR_RETURN(Frame page, fetch(offset));
    const bool full = page.num_rows() >= batch_size;
    // A full page equal to the last kept one means the store ignored the offset, and stopping here
    // keeps the loop from running forever.
    if (full && !pages.empty() && page.batch()->Equals(*pages.back().batch())) break;
    pages.push_back(std::move(page));
    if (!paged || !full) break;
  }
  if (pages.size() == 1) return std::move(pages.front());
  std::vector<const Frame*> parts;
  for (const Frame& page : pages) parts.push_back(&page);
  return Frame::concat(parts);
}

template Result<NodeFrame> load_pages(std::uint64_t, bool, absl::FunctionRef<Result<NodeFrame>(std::uint64_t)>);
template Result<EdgeFrame> load_pages(std::uint64_t, bool, absl::FunctionRef<Result<EdgeFrame>(std::uint64_t)>);

}  // namespace quivel::connect
