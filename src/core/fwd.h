/*
 * Forward declarations of core types, so headers can name them without their full definitions.
 */
#pragma once

namespace quivel {

class WNError;
class SchemaValidationError;
template <class T>
class Result;
enum class Direction : unsigned char;

class NodeFrame;
class CsrIndex;
class EdgeFrame;
class Weftnet;
class Connector;

class WNType;
struct WNValue;
struct FieldDef;
struct NodeSchema;
struct EdgeSchema;
struct Schema;

}  // namespace quivel
