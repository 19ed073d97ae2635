// The Python class `EdgeFrame`: construction from dicts and Arrow data, counts, edge types, mask
// filter and Arrow export.

#include "python/py_edge_frame.h"

#include "core/result.h"
#include "python/arrow_exchange.h"
#include "python/function.h"
#include "python/record_batch_conversion.h"
#include "python/values.h"

namespace quivel::py {
namespace {

const EdgeFrame& frame_of(PyObject* self) { return *PyEdgeFrame::value(self).frame; }

// Conversion first, validation second, as for node tables.
const Function kFromDict{{"EdgeFrame.from_dict", {{"data"}}}, "", [](PyObject*, const Args& args) {
                           return wrap_edge_frame(unwrap(EdgeFrame::from_record_batch(record_batch_from_py_mapping(args.get(0), true))));
                         }};

const Function kFromArrow{{"EdgeFrame.from_arrow", {{"batch"}}}, "", [](PyObject*, const Args& args) {
                            return wrap_edge_frame(unwrap(EdgeFrame::from_record_batch(record_batch_arg(args, 0))));
                          }};

Ref row_count(PyObject* self, const Args&) { return int_of(frame_of(self).num_rows()); }

const Function kLen{{"EdgeFrame.len", {}}, "", &row_count};
const Function kEdgeCount{{"EdgeFrame.edge_count", {}}, "", &row_count};

const Function kNodeCount{{"EdgeFrame.node_count", {}}, "",
                          [](PyObject* self, const Args&) { return int_of(frame_of(self).node_count()); }};

const Function kIsEmpty{{"EdgeFrame.is_empty", {}}, "",
                        [](PyObject* self, const Args&) { return bool_of(frame_of(self).num_rows() == 0); }};

const Function kColumnNames{{"EdgeFrame.column_names", {}}, "",
                            [](PyObject* self, const Args&) { return str_list_of(frame_of(self).column_names()); }};

const Function kEdgeTypes{{"EdgeFrame.edge_types", {}}, "",
                          [](PyObject* self, const Args&) { return str_list_of(frame_of(self).edge_types()); }};

const Function kFilter{{"EdgeFrame.filter", {{"mask"}}}, "", [](PyObject* self, const Args& args) {
                        return wrap_edge_frame(unwrap(frame_of(self).filter(*extract_boolean_mask(args.get(0)))));
                      }};

Ref to_arrow(PyObject* self, const Args&) { return to_arrow_impl(frame_of(self).batch()); }

const Function kToArrow{{"EdgeFrame.to_arrow", {}}, "", &to_arrow};
const Function kToPyarrow{{"EdgeFrame.to_pyarrow", {}}, "", &to_arrow};

Py_ssize_t length(PyObject* self) {
  return guard_size([&] { return frame_of(self).num_rows(); });
}

}  // namespace

std::vector<std::string> build_edge_node_ids(const EdgeFrame& frame) {
  std::vector<std::string> ids;
  ids.reserve(frame.node_count());
  for (std::uint32_t local = 0; local < frame.node_count(); ++local) ids.emplace_back(frame.node_id_at(local));
  return ids;
}

Ref wrap_edge_frame(EdgeFrame frame) {
  auto node_ids = std::make_shared<const std::vector<std::string>>(build_edge_node_ids(frame));
  return PyEdgeFrame::wrap(EdgeFrameHandle{std::make_shared<const EdgeFrame>(std::move(frame)), std::move(node_ids)});
}

ClassSpec EdgeFrameTag::spec() {
  return ClassSpec{
      "EdgeFrame",
      "An immutable edge table: `_src`, `_dst`, `_type`, `_direction` and user columns as one Arrow "
      "record batch, with its adjacency indexes.",
      {
          method_def<kFromDict>(Receiver::Class),
          method_def<kFromArrow>(Receiver::Class),
          method_def<kLen>(Receiver::Self),
          method_def<kEdgeCount>(Receiver::Self),
          method_def<kNodeCount>(Receiver::Self),
          method_def<kIsEmpty>(Receiver::Self),
          method_def<kColumnNames>(Receiver::Self),
          method_def<kEdgeTypes>(Receiver::Self),
          method_def<kFilter>(Receiver::Self),
          method_def<kToArrow>(Receiver::Self),
          method_def<kToPyarrow>(Receiver::Self),
      },
      {},
      {{Py_mp_length, reinterpret_cast<void*>(&length)}},
  };
}

}  // namespace quivel::py
