/*
 * Gives the in-memory scan source its one behaviour of its own: fixed debug text.
 */
#include "lazy/in_memory_connector.h"

namespace quivel::lazy {

void InMemoryConnector::append_debug_text(std::string& out) const { out += "InMemoryConnector"; }

}  // namespace quivel::lazy
