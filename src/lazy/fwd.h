/*
 * Forward-declares the lazy layer's types so headers can name them without including their
 * definitions.
 */
#pragma once

namespace quivel::lazy {

struct Value;
class CellReader;
class RowContext;
class BatchColumns;
struct ExecutionValue;
class InMemoryConnector;
class LazyWeftnet;

}  // namespace quivel::lazy
