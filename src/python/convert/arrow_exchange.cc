#include "python/convert/arrow_exchange.h"

#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/c/abi.h>
#include <arrow/c/bridge.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "python/runtime/errors.h"

namespace quivel::py {
namespace {

constexpr char kStreamCapsule[] = "arrow_array_stream";
constexpr char kSchemaCapsule[] = "arrow_schema";
constexpr char kArrayCapsule[] = "arrow_array";
constexpr std::string_view kBatchKinds = "pyarrow.RecordBatch or an object with __arrow_c_array__";

/// The two capsules an `__arrow_c_array__` call returned, and the C structs inside them. The
/// capsules keep ownership of the structs: importing moves their contents out and leaves a
/// released struct, which the capsule destructors then skip.
struct CapsulePair {
  Ref result;
  ArrowSchema* schema = nullptr;
  ArrowArray* array = nullptr;
};

/// Calls `value.__arrow_c_array__()`. Returns none when the object has no such method or the
/// result is not a schema and array capsule pair; exceptions raised by the method itself propagate.
std::optional<CapsulePair> arrow_c_array_of(PyObject* value) {
  Ref method = Ref::steal(PyObject_GetAttrString(value, "__arrow_c_array__"));
  if (!method) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw ErrorSet{};
    PyErr_Clear();
    return std::nullopt;
  }
  CapsulePair pair{Ref::checked(PyObject_CallNoArgs(method.get()))};
  if (!PyTuple_Check(pair.result.get()) || PyTuple_Size(pair.result.get()) != 2) return std::nullopt;
  pair.schema = static_cast<ArrowSchema*>(PyCapsule_GetPointer(PyTuple_GetItem(pair.result.get(), 0), kSchemaCapsule));
  pair.array = static_cast<ArrowArray*>(PyCapsule_GetPointer(PyTuple_GetItem(pair.result.get(), 1), kArrayCapsule));
  if (pair.schema == nullptr || pair.array == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (pair.schema->release == nullptr || pair.array->release == nullptr) return std::nullopt;  // already consumed
  return pair;
}

/// The text of the current Python exception as "<type>: <message>", clearing it. An exception
/// that is not an Exception (KeyboardInterrupt, SystemExit) is left set and unwinds as it is.
std::string take_exception_text() {
  if (!PyErr_ExceptionMatches(PyExc_Exception)) throw ErrorSet{};
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  Ref owned_type = Ref::steal(type);
  Ref owned_value = Ref::steal(value);
  Ref owned_traceback = Ref::steal(traceback);

  std::string text = "<unknown>";
  if (Ref name = Ref::steal(PyType_GetQualName(reinterpret_cast<PyTypeObject*>(type)))) {
    const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), nullptr);
    if (utf8 != nullptr) text = utf8;
  }
  PyErr_Clear();
  text += ": ";
  Ref message = Ref::steal(PyObject_Str(value));
  const char* utf8 = message ? PyUnicode_AsUTF8AndSize(message.get(), nullptr) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    text += "<exception str() failed>";
  } else {
    text += utf8;
  }
  return text;
}

/// Runs one step of the hand-over to `pyarrow`; a failure becomes RuntimeError with its text.
Ref bridge_step(PyObject* result) {
  if (result == nullptr) raise(PyExc_RuntimeError, take_exception_text());
  return Ref::steal(result);
}

/// The destructor of a capsule owning a heap Arrow C struct: the struct is released unless a
/// consumer moved its contents out, then freed.
template <class Struct, const char* kName>
void release_capsule(PyObject* capsule) {
  std::unique_ptr<Struct> contents(static_cast<Struct*>(PyCapsule_GetPointer(capsule, kName)));
  if (contents == nullptr) {
    PyErr_Clear();
    return;
  }
  if (contents->release != nullptr) contents->release(contents.get());
}

/// A capsule named `kName` that takes ownership of an exported Arrow C struct.
template <class Struct, const char* kName>
Ref owning_capsule(std::unique_ptr<Struct> contents) {
  Ref capsule = Ref::steal(PyCapsule_New(contents.get(), kName, &release_capsule<Struct, kName>));
  if (!capsule) {
    contents->release(contents.get());
    throw ErrorSet{};
  }
  contents.release();  // the capsule owns it now
  return capsule;
}

/// `pyarrow.<class_name>._import_from_c_capsule(*capsules)`; any failure on the way, the import
/// of `pyarrow` included, becomes RuntimeError with its text.
template <class... Capsules>
Ref pyarrow_import(const char* class_name, const Capsules&... capsules) {
  Ref pyarrow = bridge_step(PyImport_ImportModule("pyarrow"));
  Ref cls = bridge_step(PyObject_GetAttrString(pyarrow.get(), class_name));
  Ref import_capsule = bridge_step(PyObject_GetAttrString(cls.get(), "_import_from_c_capsule"));
  return bridge_step(PyObject_CallFunctionObjArgs(import_capsule.get(), capsules.get()..., nullptr));
}

/// The sequence attempt of a mask: every item a Python or NumPy bool, or None for a null entry.
/// Returns null, with no Python error set, when the object is no such sequence.
std::shared_ptr<arrow::BooleanArray> mask_from_sequence(PyObject* mask) {
  if (PyUnicode_Check(mask) || !PySequence_Check(mask)) return nullptr;
  const Py_ssize_t length = PySequence_Size(mask);
  if (length < 0) {
    PyErr_Clear();
    return nullptr;
  }
  // No reservation from the reported length: a hostile __len__ may report any size.
  arrow::BooleanBuilder builder;
  for (Py_ssize_t index = 0; index < length; ++index) {
    Ref item = Ref::steal(PySequence_GetItem(mask, index));
    if (!item) {
      PyErr_Clear();
      return nullptr;
    }
    arrow::Status appended;
    if (item.get() == Py_None) {
      appended = builder.AppendNull();
    } else if (PyBool_Check(item.get())) {
      appended = builder.Append(item.get() == Py_True);
    } else if (is_numpy_bool(item.get())) {
      const int truth = PyObject_IsTrue(item.get());
      if (truth < 0) {
        PyErr_Clear();
        return nullptr;
      }
      appended = builder.Append(truth == 1);
    } else {
      return nullptr;
    }
    if (!appended.ok()) throw std::bad_alloc();
  }
  std::shared_ptr<arrow::BooleanArray> array;
  if (!builder.Finish(&array).ok()) throw std::bad_alloc();
  return array;
}

/// The Arrow attempt of a mask: a valid boolean array offered through `__arrow_c_array__`.
/// Returns null, with no Python error set, when the object offers none or its method fails.
std::shared_ptr<arrow::BooleanArray> mask_from_arrow(PyObject* mask) {
  std::optional<CapsulePair> pair;
  try {
    pair = arrow_c_array_of(mask);
  } catch (const ErrorSet&) {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
    PyErr_Clear();
  }
  if (!pair) return nullptr;
  if (std::strcmp(pair->schema->format, "b") != 0) return nullptr;
  arrow::Result<std::shared_ptr<arrow::Array>> imported = arrow::ImportArray(pair->array, pair->schema);
  if (!imported.ok() || !(*imported)->ValidateFull().ok()) return nullptr;
  return std::static_pointer_cast<arrow::BooleanArray>(*std::move(imported));
}

}  // namespace

std::shared_ptr<arrow::RecordBatch> record_batch_arg(const Args& args, std::size_t index) {
  // Every `pyarrow.RecordBatch` offers `__arrow_c_array__`, so one protocol covers both the
  // package's batches and those of any other producer.
  std::optional<CapsulePair> pair = arrow_c_array_of(args.get(index));
  if (!pair || std::strcmp(pair->schema->format, "+s") != 0) args.type_error(index, kBatchKinds);
  arrow::Result<std::shared_ptr<arrow::RecordBatch>> imported = arrow::ImportRecordBatch(pair->array, pair->schema);
  if (!imported.ok()) raise(PyExc_ValueError, imported.status().ToString());
  // Data from another producer is untrusted: offsets, lengths and UTF-8 are checked before any
  // kernel reads them.
  const arrow::Status valid = (*imported)->ValidateFull();
  if (!valid.ok()) raise(PyExc_ValueError, valid.ToString());
  return *std::move(imported);
}

Ref to_arrow_impl(std::shared_ptr<arrow::RecordBatch> batch) {
  std::shared_ptr<arrow::Schema> schema = batch->schema();
  arrow::Result<std::shared_ptr<arrow::RecordBatchReader>> reader =
      arrow::RecordBatchReader::Make({std::move(batch)}, std::move(schema));
  auto stream = std::make_unique<ArrowArrayStream>();
  const arrow::Status exported = reader.ok() ? arrow::ExportRecordBatchReader(*reader, stream.get()) : reader.status();
  if (!exported.ok()) raise(PyExc_RuntimeError, exported.ToString());
  Ref capsule = owning_capsule<ArrowArrayStream, kStreamCapsule>(std::move(stream));

  Ref py_reader = pyarrow_import("RecordBatchReader", capsule);
  Ref read_next = bridge_step(PyObject_GetAttrString(py_reader.get(), "read_next_batch"));
  return bridge_step(PyObject_CallNoArgs(read_next.get()));
}

Ref array_to_pyarrow(const arrow::Array& array) {
  auto schema = std::make_unique<ArrowSchema>();
  auto c_array = std::make_unique<ArrowArray>();
  const arrow::Status exported = arrow::ExportArray(array, c_array.get(), schema.get());
  if (!exported.ok()) raise(PyExc_RuntimeError, exported.ToString());
  Ref schema_capsule = owning_capsule<ArrowSchema, kSchemaCapsule>(std::move(schema));
  Ref array_capsule = owning_capsule<ArrowArray, kArrayCapsule>(std::move(c_array));
  return pyarrow_import("Array", schema_capsule, array_capsule);
}

std::shared_ptr<arrow::BooleanArray> extract_boolean_mask(PyObject* mask) {
  if (auto array = mask_from_sequence(mask)) return array;
  if (auto array = mask_from_arrow(mask)) return array;
  raise(PyExc_TypeError, "filter mask must be a boolean sequence or pyarrow.BooleanArray");
}

}  // namespace quivel::py
