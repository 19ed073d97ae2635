#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

#include "python/runtime/py_class.h"

namespace quivel::py {

/// A node item of a Python pattern list: the alias the matched node is bound to, the label it must
/// carry, and property names (taken here, refused when a pattern is assembled).
struct PatternNodeStep {
  std::string alias;
  std::optional<std::string> label;
  std::vector<std::string> props;
};

struct PatternNodeTag {
  static ClassSpec spec();
};
/// `PatternNode`: an immutable node step with read-only attributes.
using PyPatternNode = PyClass<PatternNodeTag, PatternNodeStep>;

}  // namespace quivel::py
