#pragma once

#include <Python.h>

#include <cstddef>
#include <memory>

#include <arrow/type_fwd.h>

#include "python/runtime/args.h"
#include "python/runtime/ref.h"

namespace quivel::py {

/// The record batch of argument `index`: an object whose `__arrow_c_array__` returns a schema
/// and array capsule pair of a struct array without top-level nulls (a `pyarrow.RecordBatch`
/// among them). The data is imported without copying and fully validated before it is returned.
/// Raises TypeError naming the argument for any other object or a non-struct array, ValueError
/// for data that fails validation; exceptions raised by `__arrow_c_array__` pass unchanged.
std::shared_ptr<arrow::RecordBatch> record_batch_arg(const Args& args, std::size_t index);

/// `batch` as a `pyarrow.RecordBatch`, handed over as a stream of one batch through the Arrow C
/// stream interface; the buffers are shared, not copied. Raises RuntimeError "<type>: <message>"
/// when `pyarrow` cannot be imported or refuses the data.
Ref to_arrow_impl(std::shared_ptr<arrow::RecordBatch> batch);

/// `array` as a `pyarrow.Array` through the Arrow C data interface, buffers shared. Raises
/// RuntimeError "<type>: <message>" as `to_arrow_impl` does.
Ref array_to_pyarrow(const arrow::Array& array);

/// A filter mask as a boolean array: a sequence (not a str) of Python or NumPy bools, where None
/// gives a null entry, or a boolean Arrow array offered through `__arrow_c_array__`. Raises
/// TypeError "filter mask must be a boolean sequence or pyarrow.BooleanArray" otherwise.
std::shared_ptr<arrow::BooleanArray> extract_boolean_mask(PyObject* mask);

}  // namespace quivel::py
