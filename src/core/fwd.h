#pragma once

namespace quivel {

class WNError;
class SchemaValidationError;
template <class T>
class Result;
enum class Direction : unsigned char;

}  // namespace quivel
