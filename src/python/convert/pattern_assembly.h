#pragma once

#include <Python.h>

#include "core/query/pattern.h"

namespace quivel::py {

/// The Pattern of a Python list alternating `PatternNode`, `PatternEdge`, `PatternNode`, ...: step
/// k runs out from node 2k to node 2k + 2 over edge 2k + 1, with `max_hops` defaulting to
/// `min_hops`; nodes sharing an alias must agree on their label. Raises TypeError for anything but
/// a list or an item of the wrong kind, ValueError for a bad length or conflicting labels, and
/// NotImplementedError for node props and for edge aliases on multi-hop steps; the first failing
/// check wins.
Pattern pattern_from_py_steps(PyObject* steps);

}  // namespace quivel::py
