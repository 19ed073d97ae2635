/*
 * Checks Schema, which maps label and edge-type names to NodeSchema and EdgeSchema entries and
 * also holds a namespace map. It also checks FieldDef::required. The people() fixture feeds the
 * lookup and copy tests, and a small table decides which fields count as required.
 */
#include "core/schema.h"

#include <memory>

#include <gtest/gtest.h>

#include "core/debug_text.h"

namespace quivel {
namespace {

using Kind = WNType::Kind;

// The third member {} means no default at all, which differs from an explicit Null default (see
// the NullDefault case). Both flags are false, and the copy test reads the last flag as index.
FieldDef field(std::string name, WNType type) { return FieldDef{std::move(name), std::move(type), {}, false, false}; }

// Person declares name and email; Employee extends Person and declares only salary.
Schema people() {
  // Person's parent is left empty, while Employee names Person as its parent by string.
  Schema schema;
  schema.node_schemas["Person"] =
      NodeSchema{"Person", {field("name", WNType(Kind::String)), field("email", WNType(Kind::String))}, {}};
  schema.node_schemas["Employee"] = NodeSchema{"Employee", {field("salary", WNType(Kind::Float))}, "Person"};
  // The one edge field is Optional(Date), has a Null default and sets the last flag, which the
  // copy test reads back as index.
  schema.edge_schemas["KNOWS"] =
      EdgeSchema{"KNOWS", {FieldDef{"since", WNType::optional(WNType(Kind::Date)), WNValue::Null{}, false, true}}};
  schema.namespaces["ex"] = "http://example.org/";
  return schema;
}

// Collects names in declaration order, so the comparisons also check field order.
std::vector<std::string> field_names(const std::vector<FieldDef>& fields) {
  std::vector<std::string> names;
  for (const FieldDef& f : fields) names.push_back(f.name);
  return names;
}

// node_schema returns only the fields the label itself declares: inherited Person fields do not
// appear under Employee, and parent is just the stored name.
TEST(Schema, NodeSchemaGivesOwnFieldsOnly) {
  Schema schema = people();
  const NodeSchema* employee = schema.node_schema("Employee");
  ASSERT_NE(employee, nullptr);
  EXPECT_EQ(employee->name, "Employee");
  EXPECT_EQ(field_names(employee->fields), std::vector<std::string>{"salary"});
  EXPECT_EQ(employee->parent, "Person");
  EXPECT_EQ(field_names(schema.node_schema("Person")->fields), (std::vector<std::string>{"name", "email"}));
}

// Unknown names give nullptr rather than an error, including the empty name and lookups on a
// default-constructed Schema.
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

// Destroying the source before reading proves the node map, the edge map with its field types and
// defaults, and the namespaces were all copied.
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

// A field is required only when its type is not Optional and it has no default. A Null default
// still counts as a default. A List type is not Optional, so ListOfInt stays required.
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

}  // namespace
}  // namespace quivel
