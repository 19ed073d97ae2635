/*
 * Tests Schema: plain lookup of node and edge schemas, deep copies, FieldDef::required, and
 * resolution of inherited node fields. Resolution walks a label's parent chain, lays out the
 * furthest ancestor's fields first and merges any field declared again into its existing slot.
 * That merge takes the child's default if it has one and keeps any unique or index flag set on
 * either side. Errors are checked in a fixed order, and resolved_fields and resolved_node_schema
 * report the same first failure. A chain of 100000 labels checks that resolution handles very deep
 * hierarchies.
 */
#include "core/schema/schema.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"

namespace quivel {
namespace {

using Kind = WNType::Kind;

// Makes a field with no default and with unique and index both false; the FieldDef order is name,
// type, default, unique, index.
FieldDef field(std::string name, WNType type) { return FieldDef{std::move(name), std::move(type), {}, false, false}; }

// Person declares name and email; Employee extends Person and declares only salary.
Schema people() {
  // node_schemas, edge_schemas and namespaces are separate maps, which is why a node label and an
  // edge type never collide.
  Schema schema;
  schema.node_schemas["Person"] =
      NodeSchema{"Person", {field("name", WNType(Kind::String)), field("email", WNType(Kind::String))}, {}};
  schema.node_schemas["Employee"] = NodeSchema{"Employee", {field("salary", WNType(Kind::Float))}, "Person"};
  // since is an optional Date with a Null default and index set, the fifth field.
  schema.edge_schemas["KNOWS"] =
      EdgeSchema{"KNOWS", {FieldDef{"since", WNType::optional(WNType(Kind::Date)), WNValue::Null{}, false, true}}};
  schema.namespaces["ex"] = "http://example.org/";
  return schema;
}

std::vector<std::string> field_names(const std::vector<FieldDef>& fields) {
  std::vector<std::string> names;
  for (const FieldDef& f : fields) names.push_back(f.name);
  return names;
}

// node_schema returns the schema as declared: Employee lists only salary and still names Person as
// its parent.
TEST(Schema, NodeSchemaGivesOwnFieldsOnly) {
  Schema schema = people();
  const NodeSchema* employee = schema.node_schema("Employee");
  ASSERT_NE(employee, nullptr);
  EXPECT_EQ(employee->name, "Employee");
  EXPECT_EQ(field_names(employee->fields), std::vector<std::string>{"salary"});
  EXPECT_EQ(employee->parent, "Person");
  EXPECT_EQ(field_names(schema.node_schema("Person")->fields), (std::vector<std::string>{"name", "email"}));
}

TEST(Schema, UndeclaredNamesGiveNothing) {
  Schema schema = people();
  EXPECT_EQ(schema.node_schema("Ghost"), nullptr);
  EXPECT_EQ(schema.node_schema("KNOWS"), nullptr);  // edge types and labels are separate maps
  EXPECT_EQ(schema.node_schema("person"), nullptr);  // lookups are case-sensitive
  EXPECT_EQ(schema.edge_schema("Person"), nullptr);
  EXPECT_EQ(schema.edge_schema(""), nullptr);
  EXPECT_EQ(Schema{}.node_schema("Person"), nullptr);
  const EdgeSchema* knows = schema.edge_schema("KNOWS");
  ASSERT_NE(knows, nullptr);
  EXPECT_EQ(field_names(knows->fields), std::vector<std::string>{"since"});
}

// The copy is read only after the source is destroyed, which shows that field types, defaults,
// flags and namespaces were all copied.
TEST(Schema, CopyOutlivesItsSource) {
  auto source = std::make_unique<Schema>(people());
  Schema copy = *source;
  source.reset();
  ASSERT_NE(copy.node_schema("Person"), nullptr);
  const FieldDef& since = copy.edge_schema("KNOWS")->fields.at(0);
  EXPECT_EQ(debug_string(since.field_type), "Optional(Date)");
  EXPECT_EQ(since.default_value, WNValue(WNValue::Null{}));
  EXPECT_TRUE(since.index);
  EXPECT_EQ(copy.namespaces.at("ex"), "http://example.org/");
}

struct RequiredCase {
  std::string name;
  FieldDef field;
  bool required;
};

// A field is required only when its type is not optional and it has no default. A Null default
// counts as a default, and a list of non-optional items is still required. required() does not
// validate the default, so a Null default on an Int, which resolution rejects, still counts here.
std::vector<RequiredCase> required_cases() {
  return {
      {"Plain", field("a", WNType(Kind::Int)), true},
      {"Optional", field("a", WNType::optional(WNType(Kind::Int))), false},
      {"WithDefault", FieldDef{"a", WNType(Kind::Int), std::int64_t{0}, false, false}, false},
      {"NullDefault", FieldDef{"a", WNType(Kind::Int), WNValue::Null{}, false, false}, false},
      {"ListOfInt", field("a", WNType::list(WNType(Kind::Int))), true},
  };
}

class FieldDefRequired : public ::testing::TestWithParam<RequiredCase> {};

TEST_P(FieldDefRequired, OnlyWithoutOptionalOrDefault) { EXPECT_EQ(GetParam().field.required(), GetParam().required); }

INSTANTIATE_TEST_SUITE_P(Core, FieldDefRequired, ::testing::ValuesIn(required_cases()),
                         [](const auto& info) { return info.param.name; });

// Builds node schemas from (label, parent, fields) triples; an empty parent means none.
struct Declared {
  std::string label;
  std::string parent;
  std::vector<FieldDef> fields;
};

// Assigning by label means a repeated label replaces the earlier one.
Schema labels(std::vector<Declared> declared) {
  Schema schema;
  for (Declared& d : declared) {
    std::optional<std::string> parent;
    // An empty parent string means no parent, so no label named by the empty string can serve as a
    // parent.
    if (!d.parent.empty()) parent = d.parent;
    schema.node_schemas[d.label] = NodeSchema{d.label, std::move(d.fields), std::move(parent)};
  }
  return schema;
}

// Overwrites the default and both flags outright; unique and index default to false.
FieldDef with(FieldDef f, std::optional<WNValue> default_value, bool unique = false, bool index = false) {
  f.default_value = std::move(default_value);
  f.unique = unique;
  f.index = index;
  return f;
}

// The resolved schema is flattened, so its parent is cleared. Person, which has no parent,
// resolves to its own fields.
TEST(SchemaResolution, ParentFieldsComeFirst) {
  const Schema schema = people();
  const auto resolved = schema.resolved_node_schema("Employee");
  ASSERT_TRUE(resolved.ok()) << resolved.error().message();
  EXPECT_EQ(resolved->name, "Employee");
  EXPECT_EQ(resolved->parent, std::nullopt);
  EXPECT_EQ(field_names(resolved->fields), (std::vector<std::string>{"name", "email", "salary"}));
  EXPECT_EQ(field_names(schema.resolved_fields("Person").value()), (std::vector<std::string>{"name", "email"}));
}

// Root lays out a and b. Mid adds c and merges its a into slot 0. Leaf adds d, while its b and c
// merge into their existing slots, so the result is a, b, c, d.
TEST(SchemaResolution, GrandchildrenKeepTheFurthestAncestorsPositions) {
  const Schema schema = labels({
      {"Root", "", {field("a", WNType(Kind::Int)), field("b", WNType(Kind::Int))}},
      {"Mid", "Root", {field("c", WNType(Kind::Int)), field("a", WNType(Kind::Int))}},
      {"Leaf", "Mid", {field("d", WNType(Kind::Int)), field("b", WNType(Kind::Int)), field("c", WNType(Kind::Int))}},
  });
  EXPECT_EQ(field_names(schema.resolved_fields("Leaf").value()), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// inherited is declared on Person between name and age, redeclared on Employee after salary, and
// resolved is the field expected after merging.
struct OverrideCase {
  std::string name;
  FieldDef inherited;
  FieldDef redeclared;
  FieldDef resolved;
};

// The cases show that a child's default wins when it has one and otherwise the parent's is kept,
// that unique and index are kept if either side sets them, and that equal nested types are allowed
// to override.
std::vector<OverrideCase> override_cases() {
  const WNType text(Kind::String);
  return {
      {"ChildDefaultWinsParentFlagsKept", with(field("email", text), {}, /*unique=*/true),
       with(field("email", text), WNValue("x@y")), with(field("email", text), WNValue("x@y"), true)},
      {"ParentDefaultKeptWhenChildHasNone", with(field("email", text), WNValue("p")),
       with(field("email", text), {}, false, /*index=*/true), with(field("email", text), WNValue("p"), false, true)},
      {"ChildDefaultReplacesParentDefault", with(field("email", text), WNValue("p"), false, true),
       with(field("email", text), WNValue("c"), true), with(field("email", text), WNValue("c"), true, true)},
      {"NestedTypesEqual", field("tags", WNType::optional(WNType::list(text))),
       with(field("tags", WNType::optional(WNType::list(text))), WNValue::Null{}),
       with(field("tags", WNType::optional(WNType::list(text))), WNValue::Null{})},
  };
}

class SchemaOverride : public ::testing::TestWithParam<OverrideCase> {};

// The merged field keeps the parent's slot 1 instead of moving after salary.
TEST_P(SchemaOverride, MergesInPlace) {
  const auto& c = GetParam();
  const Schema schema = labels({
      {"Person", "", {field("name", WNType(Kind::String)), c.inherited, field("age", WNType(Kind::Int))}},
      {"Employee", "Person", {field("salary", WNType(Kind::Float)), c.redeclared}},
  });
  const auto fields = schema.resolved_fields("Employee");
  ASSERT_TRUE(fields.ok()) << fields.error().message();
  ASSERT_EQ(field_names(*fields), (std::vector<std::string>{"name", c.inherited.name, "age", "salary"}));
  const FieldDef& merged = fields->at(1);
  EXPECT_EQ(merged.field_type, c.resolved.field_type);
  EXPECT_EQ(merged.default_value, c.resolved.default_value);
  EXPECT_EQ(merged.unique, c.resolved.unique);
  EXPECT_EQ(merged.index, c.resolved.index);
  // The parent's own resolution is untouched by its child's redeclaration.
  EXPECT_EQ(schema.resolved_fields("Person")->at(1).default_value, c.inherited.default_value);
}

INSTANTIATE_TEST_SUITE_P(Core, SchemaOverride, ::testing::ValuesIn(override_cases()),
                         [](const auto& info) { return info.param.name; });

// A second v in the same label merges into the first: the first's unique flag stays, the second's
// default 3 is taken, and w keeps slot 1.
TEST(SchemaResolution, RedeclarationWithinOneLabelMerges) {
  const Schema schema = labels({{"Tag",
                                 "",
                                 {with(field("v", WNType(Kind::Int)), {}, true), field("w", WNType(Kind::Int)),
                                  with(field("v", WNType(Kind::Int)), std::int64_t{3})}}});
  const auto fields = schema.resolved_fields("Tag").value();
  ASSERT_EQ(field_names(fields), (std::vector<std::string>{"v", "w"}));
  EXPECT_TRUE(fields[0].unique);
  EXPECT_EQ(fields[0].default_value, WNValue(std::int64_t{3}));
}

struct ResolutionErrorCase {
  std::string name;
  Schema schema;
  std::string label;
  std::string message;
};

// The cases pin the rules and message wording. Override errors name the label being resolved, and
// types must match exactly, so even adding Optional is rejected. A loop is reported from where it
// starts, even when resolution began below it. An undeclared ancestor is named rather than the
// label asked for. A Null default on a non-optional type is a type mismatch. The whole chain is
// walked before fields are read, ancestors are read before descendants, and type support is
// checked before the override comparison.
std::vector<ResolutionErrorCase> resolution_error_cases() {
  const FieldDef email = field("email", WNType(Kind::String));
  const FieldDef plain = field("x", WNType(Kind::Int));
  return {
      {"OverrideChangesType",
       labels({{"Person", "", {email}}, {"Employee", "Person", {field("email", WNType(Kind::Int))}}}), "Employee",
       "schema mismatch: node label Employee cannot override field email from String to Int"},
      {"OverrideChangesInnerType",
       labels({{"P", "", {field("xs", WNType::list(WNType(Kind::Int)))}},
               {"C", "P", {field("xs", WNType::list(WNType(Kind::Float)))}}}),
       "C", "schema mismatch: node label C cannot override field xs from List(Int) to List(Float)"},
      {"OverrideAddsOptional",
       labels({{"P", "", {plain}}, {"C", "P", {field("x", WNType::optional(WNType(Kind::Int)))}}}), "C",
       "schema mismatch: node label C cannot override field x from Int to Optional(Int)"},
      {"RedeclaredInOneLabel", labels({{"P", "", {plain, field("x", WNType(Kind::String))}}}), "P",
       "schema mismatch: node label P cannot override field x from Int to String"},
      {"TwoLabelLoop", labels({{"A", "B", {}}, {"B", "A", {}}}), "A", "circular inheritance detected: A -> B -> A"},
      {"SelfLoop", labels({{"A", "A", {plain}}}), "A", "circular inheritance detected: A -> A"},
      {"LoopAboveTheLabel", labels({{"C", "A", {}}, {"A", "B", {}}, {"B", "A", {}}}), "C",
       "circular inheritance detected: A -> B -> A"},
      {"UndeclaredLabel", labels({{"A", "", {}}}), "Ghost", "schema mismatch: node label Ghost is not declared in schema"},
      {"UndeclaredParent", labels({{"A", "Ghost", {plain}}}), "A",
       "schema mismatch: node label Ghost is not declared in schema"},
      {"DefaultOfOtherType", labels({{"A", "", {with(field("age", WNType(Kind::Int)), WNValue("ten"))}}}), "A",
       "type mismatch: default for field age does not match declared type Int"},
      {"NullDefaultOfRequiredType", labels({{"A", "", {with(field("age", WNType(Kind::Int)), WNValue::Null{})}}}), "A",
       "type mismatch: default for field age does not match declared type Int"},
      {"UnsupportedType", labels({{"A", "", {field("xs", WNType::list(WNType::optional(WNType(Kind::Int))))}}}), "A",
       "schema mismatch: List(Optional(T)) is not supported"},
      // The whole chain is walked before any field is read, and ancestors' fields before their
      // descendants'.
      {"UndeclaredAncestorBeforeBadField",
       labels({{"A", "B", {field("xs", WNType::list(WNType::optional(WNType(Kind::Int))))}}, {"B", "Ghost", {}}}), "A",
       "schema mismatch: node label Ghost is not declared in schema"},
      {"AncestorFieldBeforeOwnConflict",
       labels({{"P", "", {plain, with(field("y", WNType(Kind::Int)), WNValue(1.5))}},
               {"C", "P", {field("x", WNType(Kind::String))}}}),
       "C", "type mismatch: default for field y does not match declared type Int"},
      {"TypeCheckedBeforeOverride",
       labels({{"P", "", {plain}}, {"C", "P", {field("x", WNType::optional(WNType::optional(WNType(Kind::Int))))}}}),
       "C", "schema mismatch: Optional(Optional(T)) is not supported"},
  };
}

class SchemaResolutionError : public ::testing::TestWithParam<ResolutionErrorCase> {};

// Both resolution entry points must fail with the same message.
TEST_P(SchemaResolutionError, StopsAtFirstFailure) {
  const auto& c = GetParam();
  const auto fields = c.schema.resolved_fields(c.label);
  ASSERT_FALSE(fields.ok());
  EXPECT_EQ(fields.error().message(), c.message);
  EXPECT_EQ(c.schema.resolved_node_schema(c.label).error().message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Core, SchemaResolutionError, ::testing::ValuesIn(resolution_error_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SchemaResolution, ErrorKinds) {
  // A and B form a loop, and C has a String default on an Int field.
  const Schema schema =
      labels({{"A", "B", {}}, {"B", "A", {}}, {"C", "", {with(field("v", WNType(Kind::Int)), WNValue("s"))}}});
  // Each failure has its own error kind: a loop is CircularInheritance, an undeclared label is
  // SchemaMismatch, and a bad default is TypeMismatch. The loop is reported starting from B, the
  // label asked for.
  EXPECT_NE(schema.resolved_fields("B").error().get_if<WNError::CircularInheritance>(), nullptr);
  EXPECT_EQ(schema.resolved_fields("B").error().message(), "circular inheritance detected: B -> A -> B");
  EXPECT_NE(schema.resolved_fields("Z").error().get_if<WNError::SchemaMismatch>(), nullptr);
  EXPECT_NE(schema.resolved_fields("C").error().get_if<WNError::TypeMismatch>(), nullptr);
}

TEST(SchemaResolution, LongChainResolves) {
  // Deep declared chains resolve without recursion limits.
  const auto name = [](const char* prefix, int number) {
    std::string text = prefix;
    text += std::to_string(number);
    return text;
  };
  std::vector<Declared> chain;
  // Each label's parent is the one declared before it. Field names cycle through f0, f1 and f2, so
  // every later declaration merges, and the resolved list keeps just those three in first-declared
  // order.
  constexpr int kDepth = 100000;
  for (int depth = 0; depth < kDepth; ++depth) {
    // L0 gets an empty parent string, which labels turns into no parent, so the chain has exactly
    // one root.
    chain.push_back({name("L", depth), depth == 0 ? std::string() : name("L", depth - 1),
                     {field(name("f", depth % 3), WNType(Kind::Int))}});
  }
  const Schema schema = labels(std::move(chain));
  EXPECT_EQ(field_names(schema.resolved_fields(name("L", kDepth - 1)).value()),
            (std::vector<std::string>{"f0", "f1", "f2"}));
}

}  // namespace
}  // namespace quivel
