/*
 * Forward declarations of the error and result types, for headers that only name them.
 */
#pragma once

namespace quivel {

class WNError;
class SchemaValidationError;
template <class T>
class Result;

}  // namespace quivel
