/*
 * Turns the arguments of Python vectorcall calls into C++ values, driven by one Signature table
 * per function. parse_args binds positional objects and then keyword objects into an Args slot
 * vector, one borrowed pointer per parameter, left null when an optional argument is absent. Typed
 * accessors then convert each slot on demand and raise TypeError, OverflowError or ValueError
 * naming the function and parameter. When the Python C API has already set an error, it propagates
 * by throwing ErrorSet. The free helpers (str sequences, paths, directions, edge-type specs) also
 * serve code that converts objects outside an Args.
 */
#include "python/runtime/args.h"

#include "python/runtime/errors.h"

namespace quivel::py {
namespace {

std::string qualified(const Signature& signature) { return std::string(signature.name) + "()"; }

/// A non-negative int (or __index__ object) as an unsigned 64-bit value; none for a value that
/// is no integer (floats included), OverflowError when negative or too large.
std::optional<std::uint64_t> unsigned_of(PyObject* value) {
  // Floats are refused explicitly, so a float subclass that also defines __index__ still counts as
  // no integer.
  if (value == nullptr || PyFloat_Check(value) || !PyIndex_Check(value)) return std::nullopt;
  Ref integer = Ref::checked(PyNumber_Index(value));
  const unsigned long long result = PyLong_AsUnsignedLongLong(integer.get());
  // -1 cast to unsigned is also the valid value 2^64-1, so only a pending Python error marks
  // failure, for example the OverflowError for a negative int.
  if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw ErrorSet{};
  return result;
}

std::uint32_t narrow_u32(std::uint64_t value) {
  // For example, 4294967295 passes and 4294967296 raises.
  if (value > UINT32_MAX) raise(PyExc_OverflowError, "out of range integral type conversion attempted");
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::vector<std::string>> str_items(PyObject* value) {
  if (!PySequence_Check(value)) return std::nullopt;
  const Py_ssize_t length = PySequence_Size(value);
  // A negative size means the sequence's __len__ failed and a Python error is already set.
  if (length < 0) throw ErrorSet{};
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    Ref item = Ref::checked(PySequence_GetItem(value, i));
    // One non-str item discards everything read so far, so callers can raise their own message for
    // the whole argument.
    if (!PyUnicode_Check(item.get())) return std::nullopt;
    items.push_back(utf8_of(item.get()));
  }
  return items;
}

std::string Signature::text_signature(Receiver receiver) const {
  // Only the receiver name differs between modules, methods and class methods.
  std::string text = receiver == Receiver::Module ? "($module" : receiver == Receiver::Self ? "($self" : "($cls";
  bool star_written = false;
  for (const Param& param : params) {
    text += ", ";
    // The bare * is written once, before the first keyword-only param: (a, b keyword-only with
    // default "None") gives "($self, a, *, b=None)".
    if (param.keyword_only && !star_written) {
      text += "*, ";
      star_written = true;
    }
    text += param.name;
    if (!param.default_text.empty()) {
      text += '=';
      text += param.default_text;
    }
  }
  text += ')';
  return text;
}

Args parse_args(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Args bound(signature);
  const auto& params = signature.params;
  std::size_t positional_capacity = 0;
  while (positional_capacity < params.size() && !params[positional_capacity].keyword_only) ++positional_capacity;

  const auto positional_count = static_cast<std::size_t>(nargs);
  if (positional_count > positional_capacity) {
    // With no positional slots, the message says whether the function takes no arguments at all or
    // only keywords.
    if (positional_capacity == 0) {
      raise(PyExc_TypeError, qualified(signature) + (params.empty() ? " takes no arguments (" : " takes no positional arguments (") +
                                 std::to_string(nargs) + " given)");
    }
    raise(PyExc_TypeError, qualified(signature) + " takes at most " + std::to_string(positional_capacity) +
                               " positional argument" + (positional_capacity == 1 ? "" : "s") + " (" +
                               std::to_string(nargs) + " given)");
  }
  // Positionals fill the leading slots in order, which is why the keyword check below can detect a
  // keyword naming an already filled slot.
  for (std::size_t i = 0; i < positional_count; ++i) bound.values_[i] = args[i];

  // In vectorcall form the keyword values follow the positionals in args, and kwnames is the tuple
  // of their names, so value k sits at args[nargs + k].
  const Py_ssize_t keyword_count = kwnames == nullptr ? 0 : PyTuple_Size(kwnames);
  for (Py_ssize_t k = 0; k < keyword_count; ++k) {
    PyObject* key = PyTuple_GetItem(kwnames, k);
    const std::string name = utf8_of(key);
    std::size_t index = 0;
    while (index < params.size() && params[index].name != name) ++index;
    if (index == params.size()) {
      raise(PyExc_TypeError, qualified(signature) + " got an unexpected keyword argument '" + name + "'");
    }
    // The slot was filled either by a positional or by an earlier keyword naming the same
    // parameter.
    if (bound.values_[index] != nullptr) {
      raise(PyExc_TypeError, qualified(signature) + " got multiple values for argument '" + name + "'");
    }
    bound.values_[index] = args[nargs + k];
  }

  for (std::size_t i = 0; i < params.size(); ++i) {
    // A param is required exactly when default_text is empty; an absent optional param stays null
    // for the converters to handle. The reported position is 1-based.
    if (bound.values_[i] == nullptr && params[i].default_text.empty()) {
      raise(PyExc_TypeError, qualified(signature) + " missing required argument '" +
                                 std::string(params[i].name) + "' (pos " + std::to_string(i + 1) + ")");
    }
  }
  return bound;
}

void Args::type_error(std::size_t index, std::string_view expected) const {
  PyObject* value = get(index);
  // A null slot shows as "nothing", since an absent optional argument can still reach a converter
  // that needs a value.
  raise(PyExc_TypeError, qualified(*signature_) + " argument '" + std::string(signature_->params[index].name) +
                             "' must be " + std::string(expected) + ", not " +
                             (value == nullptr ? std::string("nothing") : type_name_of(value)));
}

std::string Args::str(std::size_t index) const {
  PyObject* value = get(index);
  if (value == nullptr || !PyUnicode_Check(value)) type_error(index, "str");
  return utf8_of(value);
}

std::optional<std::string> Args::optional_str(std::size_t index) const {
  if (is_none(index)) return std::nullopt;
  return str(index);
}

bool Args::boolean(std::size_t index) const {
  PyObject* value = get(index);
  // A Python bool is answered by identity with Py_True; ints, including 0 and 1, fall through and
  // fail the NumPy check below.
  if (value != nullptr && PyBool_Check(value)) return value == Py_True;
  if (value == nullptr || !is_numpy_bool(value)) type_error(index, "bool");
  const int truth = PyObject_IsTrue(value);
  // A negative result from PyObject_IsTrue means the object's truth test raised.
  if (truth < 0) throw ErrorSet{};
  return truth == 1;
}

std::uint64_t Args::u64(std::size_t index) const {
  const std::optional<std::uint64_t> value = unsigned_of(get(index));
  if (!value) type_error(index, "int");
  return *value;
}

// Type errors come from u64 and say "int"; only values that fit 64 bits reach the 32-bit range
// check.
std::uint32_t Args::u32(std::size_t index) const { return narrow_u32(u64(index)); }

namespace {

/// The items of a sequence argument (not a str) of non-negative ints, each passed through
/// `narrow` as it is read.
template <class Narrow>
auto unsigned_items(const Args& args, std::size_t index, Narrow narrow) {
  PyObject* value = args.get(index);
  // A str is refused up front because it is itself a sequence of one-character strs.
  if (value == nullptr || PyUnicode_Check(value) || !PySequence_Check(value)) args.type_error(index, "a sequence of int");
  const Py_ssize_t length = PySequence_Size(value);
  if (length < 0) throw ErrorSet{};
  // The element type follows from narrow: uint32_t for narrow_u32, uint64_t for the identity
  // lambda.
  std::vector<decltype(narrow(std::uint64_t{}))> items;
  items.reserve(static_cast<std::size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    Ref item = Ref::checked(PySequence_GetItem(value, i));
    const std::optional<std::uint64_t> number = unsigned_of(item.get());
    // A bad item reports the whole argument, not the item's position.
    if (!number) args.type_error(index, "a sequence of int");
    items.push_back(narrow(*number));
  }
  return items;
}

}  // namespace

std::vector<std::uint32_t> Args::u32_list(std::size_t index) const { return unsigned_items(*this, index, narrow_u32); }

std::vector<std::uint64_t> Args::u64_list(std::size_t index) const {
  return unsigned_items(*this, index, [](std::uint64_t number) { return number; });
}

std::int64_t Args::i64(std::size_t index) const {
  PyObject* value = get(index);
  if (value == nullptr || PyFloat_Check(value) || !PyIndex_Check(value)) type_error(index, "int");
  Ref integer = Ref::checked(PyNumber_Index(value));
  const long long result = PyLong_AsLongLong(integer.get());
  // Values outside the signed 64-bit range leave an OverflowError set, which propagates.
  if (result == -1 && PyErr_Occurred()) throw ErrorSet{};
  return result;
}

double Args::f64(std::size_t index) const {
  PyObject* value = get(index);
  if (value == nullptr || PyUnicode_Check(value)) type_error(index, "float");
  // Anything with __float__ or __index__ converts: ints, NumPy scalars, decimals.
  const double result = PyFloat_AsDouble(value);
  if (result == -1.0 && PyErr_Occurred()) {
    // Only a TypeError becomes this function's own message; other errors, such as OverflowError
    // for an int too large for a double, propagate unchanged.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw ErrorSet{};
    PyErr_Clear();
    type_error(index, "float");
  }
  return result;
}

std::filesystem::path Args::path(std::size_t index) const { return path_from_py_any(get(index)); }

Direction Args::direction(std::size_t index) const { return python_to_direction(str(index)); }

EdgeTypeSpec Args::edge_type_spec(std::size_t index) const { return normalize_edge_type_spec(get(index)); }

std::vector<std::string> Args::str_list(std::size_t index) const {
  PyObject* value = get(index);
  std::optional<std::vector<std::string>> items;
  // Checking for str before str_items keeps "ab" from being read as ["a", "b"].
  if (value != nullptr && !PyUnicode_Check(value)) items = str_items(value);
  if (!items) type_error(index, "a sequence of str");
  // type_error never returns, so items is set here.
  return std::move(*items);
}

bool is_numpy_bool(PyObject* value) {
  // The type's __module__ is compared with "numpy", so no numpy import is needed; a type without a
  // readable __module__ simply is not a NumPy bool.
  Ref module = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__module__"));
  if (!module) {
    PyErr_Clear();
    return false;
  }
  if (!PyUnicode_Check(module.get()) || PyUnicode_CompareWithASCIIString(module.get(), "numpy") != 0) return false;
  const std::string name = type_name_of(value);
  return name == "bool" || name == "bool_";
}

std::string utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) throw ErrorSet{};
  // Building the string from the size keeps any embedded NUL characters, which the path check
  // below relies on.
  return std::string(data, static_cast<std::size_t>(size));
}

std::filesystem::path path_from_py_any(PyObject* value) {
  constexpr std::string_view kRefusal = "path arguments must be str or os.PathLike[str]";
  // Bytes paths are refused outright, so only str-based paths are encoded.
  if (value == nullptr || PyBytes_Check(value)) raise(PyExc_TypeError, kRefusal);
  Ref text;
  if (PyUnicode_Check(value)) {
    text = Ref::borrow(value);
  } else {
    text = Ref::steal(PyOS_FSPath(value));
    if (!text) {
      // A TypeError from PyOS_FSPath means the object is not path-like and gets the shared
      // message; any other error raised by __fspath__ propagates.
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw ErrorSet{};
      PyErr_Clear();
      raise(PyExc_TypeError, kRefusal);
    }
    // A PathLike whose __fspath__ returns bytes is refused like bytes itself.
    if (!PyUnicode_Check(text.get())) raise(PyExc_TypeError, kRefusal);
  }
  Ref encoded = Ref::checked(PyUnicode_EncodeFSDefault(text.get()));
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(encoded.get(), &bytes, &size) < 0) throw ErrorSet{};
  std::string native(bytes, static_cast<std::size_t>(size));
  // The system would end the path at the NUL and open another file; refused as open() does.
  if (native.find('\0') != std::string::npos) raise(PyExc_ValueError, "embedded null byte");
  return std::filesystem::path(std::move(native));
}

Direction python_to_direction(std::string_view text) {
  if (text == "out") return Direction::Out;
  if (text == "in") return Direction::In;
  if (text == "both") return Direction::Both;
  if (text == "none") return Direction::None;
  raise(PyExc_ValueError, "invalid direction: " + std::string(text) + "; expected one of: out, in, both, none");
}

EdgeTypeSpec normalize_edge_type_spec(PyObject* value) {
  constexpr std::string_view kRefusal = "edge_type must be None, a string, or a sequence of strings";
  // Absent and None both give the default-constructed spec.
  if (value == nullptr || value == Py_None) return {};
  if (PyUnicode_Check(value)) return {EdgeTypeSpec::Single{utf8_of(value)}};
  std::optional<std::vector<std::string>> items = str_items(value);
  if (!items) raise(PyExc_TypeError, kRefusal);
  std::vector<std::string>& types = *items;
  // An empty sequence is treated like None, and a one-item sequence collapses to Single, so
  // ["knows"] and "knows" give the same spec.
  if (types.empty()) return {};
  if (types.size() == 1) return {EdgeTypeSpec::Single{std::move(types[0])}};
  return {EdgeTypeSpec::Multiple{std::move(types)}};
}

}  // namespace quivel::py
