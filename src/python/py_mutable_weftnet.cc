// The Python class `MutableWeftnet`: node and edge edits, compaction and freezing of a mutable
// graph.

#include "python/py_mutable_weftnet.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <arrow/array/util.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include "core/graph/direction.h"
#include "core/base/result.h"
#include "core/graph/weftnet.h"
#include "python/runtime/function.h"
#include "python/py_node_frame.h"
#include "python/py_weftnet.h"
#include "python/convert/record_batch_conversion.h"
#include "python/convert/scalar_conversion.h"
#include "python/convert/values.h"
#include "core/table/reserved_columns.h"

namespace quivel::py {
namespace {

constexpr std::string_view kFrozen = "MutableWeftnet has already been frozen and can no longer be used";

// Exclusive use of the graph for the rest of a call. A call can re-enter the object only through
// Python code that it runs itself (a value's __index__ during a conversion, say); that second
// call is refused rather than let it change or free the graph under the first.
class Borrow {
 public:
  explicit Borrow(PyObject* self) : handle_(PyMutableWeftnet::value(self)) {
    if (!handle_.graph) raise(PyExc_RuntimeError, kFrozen);
    if (handle_.in_use) raise(PyExc_RuntimeError, "MutableWeftnet is already in use by another call");
    handle_.in_use = true;
  }
  ~Borrow() { handle_.in_use = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;

  MutableWeftnet& graph() const { return *handle_.graph; }
  /// Ends the object's life as a mutable graph.
  void release() const { handle_.graph.reset(); }

 private:
  MutableWeftnetHandle& handle_;
};

Ref none() { return Ref::borrow(Py_None); }

NodeFrame node_arg(const Args& args, std::size_t index) {
  if (!PyNodeFrame::check(args.get(index))) args.type_error(index, "NodeFrame");
  return *PyNodeFrame::value(args.get(index));
}

const Function kAddNode{{"MutableWeftnet.add_node", {{"node"}}}, "", [](PyObject* self, const Args& args) {
                          NodeFrame node = node_arg(args, 0);
                          unwrap(Borrow(self).graph().add_node(std::move(node)));
                          return none();
                        }};

const Function kAddNodesBatch{{"MutableWeftnet.add_nodes_batch", {{"nodes"}}}, "", [](PyObject* self, const Args& args) {
                                NodeFrame nodes = node_arg(args, 0);
                                unwrap(Borrow(self).graph().add_nodes_batch(std::move(nodes)));
                                return none();
                              }};

// The named attributes of an added edge, in the dict's order.
using EdgeAttrs = std::vector<std::pair<std::string, ScalarValue>>;

EdgeAttrs edge_attrs(PyObject* attrs) {
  EdgeAttrs converted;
  if (attrs == nullptr || attrs == Py_None) return converted;
  if (!PyDict_Check(attrs)) raise(PyExc_TypeError, "edge attrs must be a dict[str, scalar | list[scalar]]");
  // A snapshot of the items: converting a value may run Python code that changes the dict.
  Ref items = Ref::checked(PyDict_Items(attrs));
  converted.reserve(static_cast<std::size_t>(PyList_Size(items.get())));
  for (Py_ssize_t index = 0; index < PyList_Size(items.get()); ++index) {
    PyObject* item = PyList_GetItem(items.get(), index);
    PyObject* key = PyTuple_GetItem(item, 0);
    if (!PyUnicode_Check(key)) raise(PyExc_TypeError, "edge attrs keys must be strings");
    std::string name = utf8_of(key);
    if (name.starts_with('_')) {
      raise(PyExc_ValueError, "edge attrs cannot override reserved column " + name + "; use dedicated parameters instead");
    }
    ScalarValue value = scalar_from_py_any(PyTuple_GetItem(item, 1));
    converted.emplace_back(std::move(name), std::move(value));
  }
  return converted;
}

// One cell of `field` holding `value`; a null is a null slot of the field's own type, whatever
// that type is, so an edge table may carry columns that Python values cannot fill.
std::shared_ptr<arrow::Array> edge_cell(const arrow::Field& field, const ScalarValue& value) {
  if (!value.is_null()) return build_array_from_scalar_values(std::span(&value, 1), field.type());
  if (!field.nullable()) {
    raise(PyExc_ValueError,
          "edge column " + field.name() + " is non-nullable; provide it explicitly when adding an edge");
  }
  auto null_cell = arrow::MakeArrayOfNull(field.type(), 1);
  if (!null_cell.ok()) raise(PyExc_ValueError, null_cell.status().ToString());
  return *std::move(null_cell);
}

Ref add_edge(PyObject* self, const Args& args) {
  const std::string src = args.str(0);
  const std::string dst = args.str(1);
  const std::string edge_type = args.is_none(2) ? std::string("__delta__") : args.str(2);
  const Direction direction = args.get(3) == nullptr ? Direction::Out : args.direction(3);
  const Borrow borrow(self);
  const auto schema = borrow.graph().edge_schema();
  const EdgeAttrs attrs = edge_attrs(args.get(4));
  for (const auto& [name, value] : attrs) {
    if (schema->GetAllFieldIndices(name).empty()) raise(PyExc_KeyError, "edge attrs contains unknown column " + name);
  }

  // One cell per user column, in schema order; the core fills the reserved ones.
  arrow::ArrayVector user_cells;
  for (const auto& field : schema->fields()) {
    if (is_one_of(field->name(), kReservedEdgeColumns)) continue;
    ScalarValue value;
    for (const auto& [attr_name, attr_value] : attrs) {
      if (attr_name == field->name()) {
        value = attr_value;
        break;
      }
    }
    user_cells.push_back(edge_cell(*field, value));
  }
  unwrap(borrow.graph().add_edge(src, dst, edge_type, direction, user_cells));
  return none();
}

const Function kAddEdge{{"MutableWeftnet.add_edge",
                         {{"src"},
                          {"dst"},
                          {"edge_type", "None", true},
                          {"direction", "\"out\"", true},
                          {"attrs", "None", true}}},
                        "",
                        &add_edge};

const Function kDeleteNode{{"MutableWeftnet.delete_node", {{"id"}}}, "", [](PyObject* self, const Args& args) {
                             const std::string id = args.str(0);
                             unwrap(Borrow(self).graph().delete_node(id));
                             return none();
                           }};

const Function kDeleteEdge{{"MutableWeftnet.delete_edge", {{"edge_row"}}}, "", [](PyObject* self, const Args& args) {
                             const std::uint32_t edge_row = args.u32(0);
                             unwrap(Borrow(self).graph().delete_edge(edge_row));
                             return none();
                           }};

const Function kUpdateNode{{"MutableWeftnet.update_node", {{"old_id"}, {"node"}}}, "",
                           [](PyObject* self, const Args& args) {
                             const std::string old_id = args.str(0);
                             NodeFrame node = node_arg(args, 1);
                             unwrap(Borrow(self).graph().update_node(old_id, std::move(node)));
                             return none();
                           }};

const Function kUpdateEdge{{"MutableWeftnet.update_edge", {{"edge_row"}, {"src"}, {"dst"}}}, "",
                           [](PyObject* self, const Args& args) {
                             const std::uint32_t edge_row = args.u32(0);
                             const std::string src = args.str(1);
                             const std::string dst = args.str(2);
                             unwrap(Borrow(self).graph().update_edge(edge_row, src, dst));
                             return none();
                           }};

const Function kCompact{{"MutableWeftnet.compact", {}}, "", [](PyObject* self, const Args&) {
                          unwrap(Borrow(self).graph().compact());
                          return none();
                        }};

// The object is frozen only once the graph is built: a failed freeze leaves every edit in place
// and the object usable.
const Function kFreeze{{"MutableWeftnet.freeze", {}}, "", [](PyObject* self, const Args&) {
                         const Borrow borrow(self);
                         auto frozen = std::make_shared<const Weftnet>(unwrap(borrow.graph().freeze()));
                         Ref result = PyWeftnet::wrap(std::move(frozen));
                         borrow.release();
                         return result;
                       }};

PyObject* repr_slot(PyObject* self) {
  return guard([&] {
    return str_of(PyMutableWeftnet::value(self).graph ? "MutableWeftnet(active)" : "MutableWeftnet(frozen)");
  });
}

}  // namespace

ClassSpec MutableWeftnetTag::spec() {
  return ClassSpec{
      .name = "MutableWeftnet",
      .doc = nullptr,
      .methods =
          {
              method_def<kAddNode>(Receiver::Self),
              method_def<kAddNodesBatch>(Receiver::Self),
              method_def<kAddEdge>(Receiver::Self),
              method_def<kDeleteNode>(Receiver::Self),
              method_def<kDeleteEdge>(Receiver::Self),
              method_def<kUpdateNode>(Receiver::Self),
              method_def<kUpdateEdge>(Receiver::Self),
              method_def<kCompact>(Receiver::Self),
              method_def<kFreeze>(Receiver::Self),
          },
      .getters = {},
      .slots = {{Py_tp_repr, reinterpret_cast<void*>(&repr_slot)}},
  };
}

}  // namespace quivel::py
