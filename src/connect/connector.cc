/*
 * Forwards debug formatting of any Connector to its virtual append_debug_text.
 */
#include "connect/connector.h"

namespace quivel::connect {

void debug_append(std::string& out, const Connector& connector) { connector.append_debug_text(out); }

}  // namespace quivel::connect
