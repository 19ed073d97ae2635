#pragma once

#include <stdexcept>
#include <string>

namespace quivel {

/// A broken invariant: a bug in the library, never a consequence of user input. Thrown only for
/// such faults; the Python guard turns it into the module's internal-fault exception.
class InternalFault : public std::logic_error {
 public:
  explicit InternalFault(const std::string& what) : std::logic_error(what) {}
};

}  // namespace quivel

/// Throws InternalFault with a fixed text when `cond` does not hold.
#define QV_CHECK(cond, text)                    \
  do {                                          \
    if (!(cond)) throw ::quivel::InternalFault(text); \
  } while (0)
