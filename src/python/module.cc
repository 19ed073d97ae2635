// The `_quivel` extension module: single-phase initialisation that registers every exported
// name, in a fixed order, into the module and its `__all__`.

#include <Python.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/arrow_runtime.h"
#include "python/runtime/guard.h"
#include "python/py_agg_expr.h"
#include "python/py_expr.h"
#include "python/py_lazy_weftnet.h"
#include "python/py_mutable_weftnet.h"
#include "python/module_functions.h"
#include "python/py_edge_frame.h"
#include "python/py_node_frame.h"
#include "python/py_weftnet.h"
#include "python/py_pattern_edge.h"
#include "python/py_partitioned_graph.h"
#include "python/py_pattern_node.h"
#include "python/py_sampled_subgraph.h"
#include "python/py_str_expr_namespace.h"
#include "python/runtime/ref.h"

namespace quivel::py {
namespace {

constexpr std::string_view kVersion = QV_VERSION;
constexpr std::string_view kTypeMarkers[] = {"String", "Int", "Float", "Bool", "Date", "DateTime", "Duration", "Any"};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_quivel",  // m_name
    "",         // m_doc
    0,          // m_size
    nullptr,    // m_methods: functions are added during registration
    nullptr, nullptr, nullptr, nullptr,
};

Ref str_of(std::string_view text) {
  return Ref::checked(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

/// A class export: the cached type object.
template <PyObject* (*Type)()>
Ref class_export(PyObject*) {
  return Ref::borrow(Type());
}

/// A function export: a built-in function bound to the module, whose `__module__` is "_quivel".
template <PyMethodDef (*Def)()>
Ref function_export(PyObject* module) {
  static PyMethodDef def = Def();
  Ref module_name = Ref::checked(PyUnicode_FromString(module_def.m_name));
  return Ref::checked(PyCFunction_NewEx(&def, module, module_name.get()));
}

/// An alias: the object already exported under another name, so both names are one object.
template <const char* Target>
Ref alias_export(PyObject* module) {
  return Ref::checked(PyObject_GetAttrString(module, Target));
}

constexpr char kReadWnbPy[] = "read_wnb_py";
constexpr char kReadParquetGraphPy[] = "read_parquet_graph_py";
constexpr char kWriteWnbPy[] = "write_wnb_py";
constexpr char kWriteParquetGraphPy[] = "write_parquet_graph_py";

struct Export {
  std::string_view name;
  Ref (*make)(PyObject* module);
};

// Classes, then functions, then aliases, in the order `__all__` lists them. A name is added here
// only once what it exports works.
const std::vector<Export> kExports = {
    {"NodeFrame", &class_export<&PyNodeFrame::type>},
    {"EdgeFrame", &class_export<&PyEdgeFrame::type>},
    {"Weftnet", &class_export<&PyWeftnet::type>},
    {"MutableWeftnet", &class_export<&PyMutableWeftnet::type>},
    {"LazyWeftnet", &class_export<&PyLazyWeftnet::type>},
    {"Expr", &class_export<&PyExpr::type>},
    {"AggExpr", &class_export<&PyAggExpr::type>},
    {"StringExprNamespace", &class_export<&PyStrExprNamespace::type>},
    {"PatternNode", &class_export<&PyPatternNode::type>},
    {"PatternEdge", &class_export<&PyPatternEdge::type>},
    {"SampledSubgraph", &class_export<&PySampledSubgraph::type>},
    {"PartitionedGraph", &class_export<&PyPartitionedGraph::type>},
    {"col", &function_export<&col_def>},
    {"node", &function_export<&node_def>},
    {"edge", &function_export<&edge_def>},
    {"graph", &function_export<&graph_def>},
    {"count", &function_export<&count_def>},
    {"sum", &function_export<&sum_def>},
    {"mean", &function_export<&mean_def>},
    {"list", &function_export<&list_def>},
    {"first", &function_export<&first_def>},
    {"last", &function_export<&last_def>},
    {"read_wn", &function_export<&read_wn_def>},
    {"read_wnb_py", &function_export<&read_wnb_py_def>},
    {"read_parquet_graph_py", &function_export<&read_parquet_graph_py_def>},
    {"write_wn", &function_export<&write_wn_def>},
    {"write_wnb_py", &function_export<&write_wnb_py_def>},
    {"write_parquet_graph_py", &function_export<&write_parquet_graph_py_def>},
    {"write_rdf", &function_export<&write_rdf_def>},
    {"write_owl", &function_export<&write_owl_def>},
    {"read_neo4j", &function_export<&read_neo4j_def>},
    {"read_arangodb", &function_export<&read_arangodb_def>},
    {"read_sparql", &function_export<&read_sparql_def>},
    {"partition_graph", &function_export<&partition_graph_def>},
    {"read_wnb", &alias_export<kReadWnbPy>},
    {"read_parquet_graph", &alias_export<kReadParquetGraphPy>},
    {"write_wnb", &alias_export<kWriteWnbPy>},
    {"write_parquet_graph", &alias_export<kWriteParquetGraphPy>},
};

/// Adds `value` under `name` and appends the name to `__all__`.
void add_exported(PyObject* module, PyObject* all, std::string_view name, Ref value) {
  Ref key = str_of(name);
  if (PyObject_SetAttr(module, key.get(), value.get()) < 0) throw ErrorSet{};
  if (PyList_Append(all, key.get()) < 0) throw ErrorSet{};
}

Ref create_module() {
  unwrap(init_arrow_runtime());
  Ref module = Ref::checked(PyModule_Create(&module_def));
  Ref all = Ref::checked(PyList_New(0));
  if (PyObject_SetAttrString(module.get(), "__all__", all.get()) < 0) throw ErrorSet{};

  add_exported(module.get(), all.get(), "__version__", str_of(kVersion));
  for (std::string_view marker : kTypeMarkers) add_exported(module.get(), all.get(), marker, str_of(marker));
  for (const Export& entry : kExports) add_exported(module.get(), all.get(), entry.name, entry.make(module.get()));
  return module;
}

/// The module is made once per process and returned again on re-import; another interpreter
/// cannot share it, because the cached type objects belong to the first one.
PyObject* init_module() {
  static PyObject* module = nullptr;
  static std::int64_t owner = -1;
  return guard([]() -> Ref {
    const std::int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (module != nullptr) {
      if (interpreter != owner) raise(PyExc_ImportError, "quivel does not support sub-interpreters");
      return Ref::borrow(module);
    }
    Ref created = create_module();
    module = Ref::borrow(created.get()).release();
    owner = interpreter;
    return created;
  });
}

}  // namespace
}  // namespace quivel::py

PyMODINIT_FUNC PyInit__quivel() { return quivel::py::init_module(); }
