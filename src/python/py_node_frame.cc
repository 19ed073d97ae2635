// The Python class `NodeFrame`: construction from dicts and Arrow data, counts, row and column
// selection, concatenation, id set operations, pairing with edges, and Arrow export.

#include "python/py_node_frame.h"

#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/table/reserved_columns.h"
#include "python/convert/arrow_exchange.h"
#include "python/convert/display_args.h"
#include "python/runtime/function.h"
#include "python/py_edge_frame.h"
#include "python/py_weftnet.h"
#include "python/convert/record_batch_conversion.h"
#include "python/convert/values.h"

namespace quivel::py {
namespace {

// Dereferences the shared pointer held by the Python object. The returned reference stays valid
// only while `self` is alive, so it must not outlive the call.
const NodeFrame& frame_of(PyObject* self) { return *PyNodeFrame::value(self); }

// Every builder in this file ends here. The frame is unwrapped first and then moved into a new
// shared, const `NodeFrame`, so each call yields its own Python object and never edits `self`.
Ref wrap_new(Result<NodeFrame> frame) { return PyNodeFrame::wrap(std::make_shared<const NodeFrame>(unwrap(std::move(frame)))); }

// Conversion first, validation second: a dict that converts but breaks a node table rule fails
// with the table's message.
const Function kFromDict{{"NodeFrame.from_dict", {{"data"}}}, "", [](PyObject*, const Args& args) {
                           return wrap_new(NodeFrame::from_record_batch(record_batch_from_py_mapping(args.get(0), false)));
                         }};

const Function kFromArrow{{"NodeFrame.from_arrow", {{"batch"}}}, "", [](PyObject*, const Args& args) {
                            // Takes the same path as `from_dict`: argument 0 becomes a record
                            // batch, and then the node table rules are applied to it.
                            return wrap_new(NodeFrame::from_record_batch(record_batch_arg(args, 0)));
                          }};

// Both `len` and `node_count` are bound to this one function, so the two always report the same
// number.
Ref row_count(PyObject* self, const Args&) { return int_of(frame_of(self).num_rows()); }

const Function kLen{{"NodeFrame.len", {}}, "", &row_count};
const Function kNodeCount{{"NodeFrame.node_count", {}}, "", &row_count};

// True exactly when the table has zero rows. A frame that has columns but no rows still counts as
// empty.
const Function kIsEmpty{{"NodeFrame.is_empty", {}}, "",
                        [](PyObject* self, const Args&) { return bool_of(frame_of(self).num_rows() == 0); }};

const Function kColumnNames{{"NodeFrame.column_names", {}}, "",
                            [](PyObject* self, const Args&) { return str_list_of(frame_of(self).column_names()); }};

const Function kFilter{{"NodeFrame.filter", {{"mask"}}}, "", [](PyObject* self, const Args& args) {
                        // The mask is read from argument 0 and applied by the table. The filtered
                        // rows come back as a new frame.
                        return wrap_new(frame_of(self).filter(*extract_boolean_mask(args.get(0))));
                      }};

const Function kSelect{{"NodeFrame.select", {{"columns"}}}, "", [](PyObject* self, const Args& args) {
                        // Argument 0 must be a list of column names. The selected columns form a
                        // new frame.
                        return wrap_new(frame_of(self).select(args.str_list(0)));
                      }};

// The items are held while the tables are borrowed: a sequence may hand out fresh objects.
const Function kConcat{{"NodeFrame.concat", {{"frames"}}},
                       "Concatenate multiple `NodeFrame`s into one (union of rows, schemas must be compatible).",
                       [](PyObject*, const Args& args) {
                         PyObject* sequence = args.get(0);
                         constexpr std::string_view kExpected = "a sequence of NodeFrame";
                         // A `str` passes `PySequence_Check`, so it is refused by hand. Otherwise
                         // `"abc"` would be walked one character at a time and fail on the first
                         // item with a vaguer error.
                         if (PyUnicode_Check(sequence) || !PySequence_Check(sequence)) args.type_error(0, kExpected);
                         const Py_ssize_t length = PySequence_Size(sequence);
                         // A negative size means Python has already set an error. `ErrorSet`
                         // carries that error out unchanged.
                         if (length < 0) throw ErrorSet{};
                         // `items` keeps every element alive. The raw pointers in `frames` point
                         // into objects that a sequence may have created only for this call.
                         std::vector<Ref> items;
                         std::vector<const NodeFrame*> frames;
                         for (Py_ssize_t index = 0; index < length; ++index) {
                           Ref item = Ref::checked(PySequence_GetItem(sequence, index));
                           // A single item of the wrong type fails the whole call with a type
                           // error on argument 0. No partial result is built.
                           if (!PyNodeFrame::check(item.get())) args.type_error(0, kExpected);
                           frames.push_back(PyNodeFrame::value(item.get()).get());
                           items.push_back(std::move(item));
                         }
                         // An empty sequence reaches `NodeFrame::concat` as an empty vector. How
                         // that case is handled is decided there.
                         return wrap_new(NodeFrame::concat(frames));
                       }};

// Shared by `intersect` and `difference`. Argument 0 is type-checked before it is dereferenced.
const NodeFrame& other_frame(const Args& args) {
  if (!PyNodeFrame::check(args.get(0))) args.type_error(0, "NodeFrame");
  return *PyNodeFrame::value(args.get(0));
}

const Function kIntersect{{"NodeFrame.intersect", {{"other"}}}, "Return rows whose `_id` appears in *both* `self` and `other`.",
                          [](PyObject* self, const Args& args) { return wrap_new(frame_of(self).intersect(other_frame(args))); }};

const Function kDifference{{"NodeFrame.difference", {{"other"}}}, "Return rows whose `_id` is in `self` but **not** in `other`.",
                           [](PyObject* self, const Args& args) { return wrap_new(frame_of(self).difference(other_frame(args))); }};

const Function kWithEdges{{"NodeFrame.with_edges", {{"edges"}}}, "", [](PyObject* self, const Args& args) {
                            if (!PyEdgeFrame::check(args.get(0))) args.type_error(0, "EdgeFrame");
                            // The argument's edge frame is cloned before it is paired, so the new
                            // graph does not take the Python `EdgeFrame`'s own object. The result
                            // is a `Weftnet`, not a `NodeFrame`.
                            return wrap_weftnet(unwrap(frame_of(self).with_edges(PyEdgeFrame::value(args.get(0)).frame->clone())));
                          }};

// A batch rather than a table: the positions may repeat, and so may the ids.
const Function kGatherRows{{"NodeFrame.gather_rows", {{"row_ids"}}}, "", [](PyObject* self, const Args& args) {
                             // Row positions come from argument 0 as unsigned 32-bit values. The
                             // gathered rows are exported straight to Arrow without being wrapped
                             // as a `NodeFrame`.
                             return to_arrow_impl(unwrap(frame_of(self).gather_rows(args.u32_list(0))));
                           }};

// `to_arrow` and `to_pyarrow` are bound to this one function. Both export the frame's whole batch.
Ref to_arrow(PyObject* self, const Args&) { return to_arrow_impl(frame_of(self).batch()); }

const Function kToArrow{{"NodeFrame.to_arrow", {}}, "", &to_arrow};
const Function kToPyarrow{{"NodeFrame.to_pyarrow", {}}, "", &to_arrow};

// Text methods: the table's previews and reports.
struct NodeFrameTexts {
  // These static members are the traits handed to `FrameTextMethods`. The `head`, `tail`,
  // `glimpse`, `info`, `schema`, `describe` and repr bound below come from that template.
  static constexpr std::string_view kTitle = "NodeFrame";
  static constexpr const auto& kReserved = kReservedNodeColumns;
  static const NodeFrame& frame(PyObject* self) { return frame_of(self); }
  static constexpr auto view = &display::render_node_frame_view;
  static constexpr auto info = &display::node_frame_info;
  static constexpr auto describe = &display::describe_node_frame;
};
using Texts = FrameTextMethods<NodeFrameTexts>;

// The quoted value is the default row count in the Python signature. It is 5 for `head` and `tail`
// and 3 for `glimpse`.
const Function kHead{preview_signature("NodeFrame.head", "5"), "", &Texts::head};
const Function kTail{preview_signature("NodeFrame.tail", "5"), "", &Texts::tail};
const Function kGlimpse{preview_signature("NodeFrame.glimpse", "3"), "", &Texts::glimpse};
const Function kInfo{{"NodeFrame.info", {}}, "", &Texts::info};
const Function kSchema{{"NodeFrame.schema", {}}, "", &Texts::schema};
const Function kDescribe{{"NodeFrame.describe", {{"mode", "\"all\""}}}, "", &Texts::describe};

// Backs Python `len()` through the mapping-length slot, using the same row count as `len` and
// `node_count`.
Py_ssize_t length(PyObject* self) {
  return guard_size([&] { return frame_of(self).num_rows(); });
}

}  // namespace

// `from_dict`, `from_arrow` and `concat` are bound as class methods. All others need an instance.
// The slots add `len()` and a repr drawn from the text traits.
ClassSpec NodeFrameTag::spec() {
  return ClassSpec{
      "NodeFrame",
      nullptr,
      {
          method_def<kFromDict>(Receiver::Class),
          method_def<kFromArrow>(Receiver::Class),
          method_def<kLen>(Receiver::Self),
          method_def<kNodeCount>(Receiver::Self),
          method_def<kIsEmpty>(Receiver::Self),
          method_def<kColumnNames>(Receiver::Self),
          method_def<kFilter>(Receiver::Self),
          method_def<kSelect>(Receiver::Self),
          method_def<kConcat>(Receiver::Class),
          method_def<kIntersect>(Receiver::Self),
          method_def<kDifference>(Receiver::Self),
          method_def<kGatherRows>(Receiver::Self),
          method_def<kHead>(Receiver::Self),
          method_def<kTail>(Receiver::Self),
          method_def<kInfo>(Receiver::Self),
          method_def<kSchema>(Receiver::Self),
          method_def<kGlimpse>(Receiver::Self),
          method_def<kDescribe>(Receiver::Self),
          method_def<kToArrow>(Receiver::Self),
          method_def<kToPyarrow>(Receiver::Self),
          method_def<kWithEdges>(Receiver::Self),
      },
      {},
      {{Py_mp_length, reinterpret_cast<void*>(&length)}, {Py_tp_repr, reinterpret_cast<void*>(&Texts::repr)}},
  };
}

}  // namespace quivel::py
