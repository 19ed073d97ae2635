// The Python class `EdgeFrame`: construction from dicts and Arrow data, counts, edge types, row
// and column selection, neighbourhood and degree queries by id, pairing with nodes, and Arrow
// export.

#include "python/py_edge_frame.h"

#include <span>
#include <string>

#include "core/base/result.h"
#include "core/graph/adjacency.h"
#include "core/table/reserved_columns.h"
#include "python/convert/arrow_exchange.h"
#include "python/convert/display_args.h"
#include "python/runtime/function.h"
#include "python/py_node_frame.h"
#include "python/py_weftnet.h"
#include "python/convert/record_batch_conversion.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

// Every method below reads the table through this reference to the shared const frame, so a call
// never copies the table.
const EdgeFrame& frame_of(PyObject* self) { return *PyEdgeFrame::value(self).frame; }

// Conversion first, validation second, as for node tables.
const Function kFromDict{{"EdgeFrame.from_dict", {{"data"}}}, "", [](PyObject*, const Args& args) {
                           // The mapping becomes a record batch first and only then does the core
                           // build and check the edge table; a failed Result is raised by unwrap
                           // before anything is wrapped.
                           return wrap_edge_frame(unwrap(EdgeFrame::from_record_batch(record_batch_from_py_mapping(args.get(0), true))));
                         }};

const Function kFromArrow{{"EdgeFrame.from_arrow", {{"batch"}}}, "", [](PyObject*, const Args& args) {
                            // Same core construction as from_dict, but argument 0 must already be
                            // Arrow data that record_batch_arg can read as a batch.
                            return wrap_edge_frame(unwrap(EdgeFrame::from_record_batch(record_batch_arg(args, 0))));
                          }};

// One row is one edge, so len and edge_count share this function: a table of 3 edges gives 3 for
// both.
Ref row_count(PyObject* self, const Args&) { return int_of(frame_of(self).num_rows()); }

const Function kLen{{"EdgeFrame.len", {}}, "", &row_count};
const Function kEdgeCount{{"EdgeFrame.edge_count", {}}, "", &row_count};

const Function kNodeCount{{"EdgeFrame.node_count", {}}, "",
                          [](PyObject* self, const Args&) { return int_of(frame_of(self).node_count()); }};

// Empty means zero edge rows, decided from num_rows alone.
const Function kIsEmpty{{"EdgeFrame.is_empty", {}}, "",
                        [](PyObject* self, const Args&) { return bool_of(frame_of(self).num_rows() == 0); }};

const Function kColumnNames{{"EdgeFrame.column_names", {}}, "",
                            [](PyObject* self, const Args&) { return str_list_of(frame_of(self).column_names()); }};

const Function kEdgeTypes{{"EdgeFrame.edge_types", {}}, "",
                          [](PyObject* self, const Args&) { return str_list_of(frame_of(self).edge_types()); }};

const Function kFilter{{"EdgeFrame.filter", {{"mask"}}}, "", [](PyObject* self, const Args& args) {
                        // The boolean mask is converted from the Python argument, and filter
                        // builds a new frame; the receiver's shared table keeps every row.
                        return wrap_edge_frame(unwrap(frame_of(self).filter(*extract_boolean_mask(args.get(0)))));
                      }};

const Function kFilterByType{{"EdgeFrame.filter_by_type", {{"edge_type"}}}, "", [](PyObject* self, const Args& args) {
                              // filter_by_type takes one type name and filter_by_types a list of
                              // names; each answers with a new frame.
                              return wrap_edge_frame(unwrap(frame_of(self).filter_by_type(args.str(0))));
                            }};

const Function kFilterByTypes{{"EdgeFrame.filter_by_types", {{"edge_types"}}}, "", [](PyObject* self, const Args& args) {
                               return wrap_edge_frame(unwrap(frame_of(self).filter_by_types(args.str_list(0))));
                             }};

const Function kSelect{{"EdgeFrame.select", {{"columns"}}}, "", [](PyObject* self, const Args& args) {
                        // The names are passed to the core select as given, in the caller's order.
                        return wrap_edge_frame(unwrap(frame_of(self).select(args.str_list(0))));
                      }};

// By-id queries answer in this table's own numbering: an id that is no endpoint here is unknown,
// even when some node table holds it.
std::uint32_t local_of(PyObject* self, const std::string& node_id) {
  // node_row_idx yields the id's local index, or nothing when the id is not an endpoint of this
  // table, in which case NodeNotFound carrying the id is raised.
  const std::optional<std::uint32_t> local = frame_of(self).node_row_idx(node_id);
  if (!local) raise(WNError(WNError::NodeNotFound{node_id}));
  return *local;
}

// The ids are views into the table's endpoint columns, turned into Python strings one by one.
Ref ids_of(PyObject* self, std::span<const std::uint32_t> locals) {
  const EdgeFrame& frame = frame_of(self);
  // The list starts empty and grows one id per local; a failed append already has its Python
  // exception set, so ErrorSet is thrown without a message of its own.
  Ref list = Ref::checked(PyList_New(0));
  for (const std::uint32_t local : locals) {
    // Ids come out in the order of the span, so the order neighbor_locals returned is kept and a
    // repeated local yields a repeated id.
    if (PyList_Append(list.get(), str_of(frame.node_id_at(local)).get()) < 0) throw ErrorSet{};
  }
  return list;
}

Ref neighbors_in(PyObject* self, const std::string& node_id, Direction direction) {
  // Shared by out_neighbors and in_neighbors: the id is resolved to a local index, neighbor_locals
  // gives the neighbouring locals in that direction, and ids_of turns them back into strings.
  return ids_of(self, neighbor_locals(frame_of(self), local_of(self, node_id), direction));
}

const Function kOutNeighbors{{"EdgeFrame.out_neighbors", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                               return neighbors_in(self, args.str(0), Direction::Out);
                             }};

const Function kInNeighbors{{"EdgeFrame.in_neighbors", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                              return neighbors_in(self, args.str(0), Direction::In);
                            }};

// The id is looked up before the direction word is read, so an unknown id wins over a bad word.
const Function kNeighbors{{"EdgeFrame.neighbors", {{"node_id"}, {"direction", "\"out\""}}}, "",
                          [](PyObject* self, const Args& args) {
                            const std::string node_id = args.str(0);
                            // An omitted direction means "out", the same as the declared default;
                            // a given one is read as a string.
                            const std::string word = args.get(1) == nullptr ? "out" : args.str(1);
                            const std::uint32_t local = local_of(self, node_id);
                            const Direction direction = python_to_direction(word);
                            // The direction is chosen at call time, otherwise this is the path
                            // neighbors_in takes.
                            return ids_of(self, neighbor_locals(frame_of(self), local, direction));
                          }};

const Function kOutDegree{{"EdgeFrame.out_degree", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                            // Both degree methods are counted in this table's numbering; an id
                            // absent from the endpoint columns raises NodeNotFound instead of
                            // giving 0.
                            return int_of(frame_of(self).out_degree(local_of(self, args.str(0))));
                          }};

const Function kInDegree{{"EdgeFrame.in_degree", {{"node_id"}}}, "", [](PyObject* self, const Args& args) {
                           return int_of(frame_of(self).in_degree(local_of(self, args.str(0))));
                         }};

const Function kWithNodes{{"EdgeFrame.with_nodes", {{"nodes"}}}, "", [](PyObject* self, const Args& args) {
                            // Anything but a NodeFrame gets the argument TypeError before the core
                            // pairs the tables; a pairing the core rejects is raised by unwrap,
                            // otherwise the result is a new Weftnet.
                            if (!PyNodeFrame::check(args.get(0))) args.type_error(0, "NodeFrame");
                            return wrap_weftnet(unwrap(frame_of(self).with_nodes(*PyNodeFrame::value(args.get(0)))));
                          }};

// to_arrow and to_pyarrow are one function that exports the frame's underlying record batch.
Ref to_arrow(PyObject* self, const Args&) { return to_arrow_impl(frame_of(self).batch()); }

const Function kToArrow{{"EdgeFrame.to_arrow", {}}, "", &to_arrow};
const Function kToPyarrow{{"EdgeFrame.to_pyarrow", {}}, "", &to_arrow};

// Text methods: the table's previews and reports.
struct EdgeFrameTexts {
  // The traits FrameTextMethods is built from: the title, the reserved column names, how to reach
  // the table, and the three display renderers for edge tables.
  static constexpr std::string_view kTitle = "EdgeFrame";
  static constexpr const auto& kReserved = kReservedEdgeColumns;
  static const EdgeFrame& frame(PyObject* self) { return frame_of(self); }
  static constexpr auto view = &display::render_edge_frame_view;
  static constexpr auto info = &display::edge_frame_info;
  static constexpr auto describe = &display::describe_edge_frame;
};
using Texts = FrameTextMethods<EdgeFrameTexts>;

// head and tail show 5 rows by default and glimpse 3; the defaults are given as text, like the
// other signatures' defaults.
const Function kHead{preview_signature("EdgeFrame.head", "5"), "", &Texts::head};
const Function kTail{preview_signature("EdgeFrame.tail", "5"), "", &Texts::tail};
const Function kGlimpse{preview_signature("EdgeFrame.glimpse", "3"), "", &Texts::glimpse};
const Function kInfo{{"EdgeFrame.info", {}}, "", &Texts::info};
const Function kSchema{{"EdgeFrame.schema", {}}, "", &Texts::schema};
// describe defaults to mode "all".
const Function kDescribe{{"EdgeFrame.describe", {{"mode", "\"all\""}}}, "", &Texts::describe};

Py_ssize_t length(PyObject* self) {
  // Backs len(frame) through the mapping length slot; guard_size keeps a C++ exception from
  // crossing into Python, as guard does for the other slots.
  return guard_size([&] { return frame_of(self).num_rows(); });
}

}  // namespace

Ref wrap_edge_frame(EdgeFrame frame) {
  // The frame is moved into a new const shared table that the Python object owns through its
  // handle; handles copied later share it rather than duplicate it.
  return PyEdgeFrame::wrap(EdgeFrameHandle{std::make_shared<const EdgeFrame>(std::move(frame))});
}

ClassSpec EdgeFrameTag::spec() {
  // from_dict and from_arrow are bound to the class, every other method to instances; len() comes
  // from the mapping length slot and repr from the shared text methods.
  return ClassSpec{
      "EdgeFrame",
      nullptr,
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
          method_def<kFilterByType>(Receiver::Self),
          method_def<kFilterByTypes>(Receiver::Self),
          method_def<kSelect>(Receiver::Self),
          method_def<kOutNeighbors>(Receiver::Self),
          method_def<kInNeighbors>(Receiver::Self),
          method_def<kNeighbors>(Receiver::Self),
          method_def<kOutDegree>(Receiver::Self),
          method_def<kInDegree>(Receiver::Self),
          method_def<kHead>(Receiver::Self),
          method_def<kTail>(Receiver::Self),
          method_def<kInfo>(Receiver::Self),
          method_def<kSchema>(Receiver::Self),
          method_def<kGlimpse>(Receiver::Self),
          method_def<kDescribe>(Receiver::Self),
          method_def<kToArrow>(Receiver::Self),
          method_def<kToPyarrow>(Receiver::Self),
          method_def<kWithNodes>(Receiver::Self),
      },
      {},
      {{Py_mp_length, reinterpret_cast<void*>(&length)}, {Py_tp_repr, reinterpret_cast<void*>(&Texts::repr)}},
  };
}

}  // namespace quivel::py
