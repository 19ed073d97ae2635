#pragma once

namespace quivel::lazy {

struct Value;
class CellReader;
class RowContext;

}  // namespace quivel::lazy
