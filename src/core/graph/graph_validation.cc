#include "core/graph/graph_validation.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <arrow/array/array_binary.h>
#include <arrow/array/array_nested.h>
#include <arrow/record_batch.h>
#include <arrow/scalar.h>
#include <arrow/type.h>

#include "core/base/internal_fault.h"
#include "core/base/result.h"
#include "core/schema/schema.h"
#include "core/table/table_shape.h"
#include "core/base/type_name.h"
#include "core/graph/weftnet.h"
#include "core/table/reserved_columns.h"

namespace quivel {
namespace {

using SVE = SchemaValidationError;

// One declared field against one table, worked out before the row loop: the first column of
// the field's name and, when that column has another Arrow type, the finding every row repeats.
struct FieldCheck {
  FieldDef field;
  std::shared_ptr<arrow::Array> column;
  std::optional<SVE> type_mismatch;
  absl::flat_hash_set<std::string> seen;
};

// The checks of one label or edge type, with the scope its unique findings name.
struct TableChecks {
  std::string scope;
  std::vector<FieldCheck> fields;
};

// Arrow type equality down to the names of nested fields, which Arrow's own equality ignores for
// list items: a list whose item is named "element" is not the declared list type.
bool same_type(const arrow::DataType& a, const arrow::DataType& b) {
  if (!a.Equals(b)) return false;
  for (int child = 0; child < a.num_fields(); ++child) {
    const arrow::Field& left = *a.field(child);
    const arrow::Field& right = *b.field(child);
    if (left.name() != right.name() || !same_type(*left.type(), *right.type())) return false;
  }
  return true;
}

// `mismatch(field, expected, actual)` builds the table's type-mismatch finding for this field.
template <class Mismatch>
FieldCheck field_check(const arrow::RecordBatch& batch, FieldDef field, Mismatch mismatch) {
  auto column = first_column(batch, field.name);
  std::optional<SVE> type_mismatch;
  if (column) {
    // Edge field types are not validated, so a type may have no Arrow type; it then expects Null.
    auto expected = field.field_type.to_arrow_dtype();
    const auto& expected_type = expected.ok() ? *expected : arrow::null();
    if (!same_type(*column->type(), *expected_type)) {
      type_mismatch = mismatch(field.name, type_name(*expected_type), type_name(*column->type()));
    }
  }
  return FieldCheck{std::move(field), std::move(column), std::move(type_mismatch), {}};
}

// The Arrow display of a non-null cell: texts as they are, other values as Arrow prints them.
std::string cell_text(const arrow::Array& column, std::int64_t row) {
  if (column.type_id() == arrow::Type::STRING) {
    return std::string(static_cast<const arrow::StringArray&>(column).GetView(row));
  }
  auto scalar = column.GetScalar(row);
  return scalar.ok() ? (*scalar)->ToString() : "<invalid>";
}

// Checks one row against every field of `checks`; `missing(field)` builds the table's
// missing-field finding for that row.
template <class Missing>
void check_row(TableChecks& checks, std::int64_t row, Missing missing, std::vector<SVE>& findings) {
  for (FieldCheck& check : checks.fields) {
    if (!check.column) {
      if (check.field.required()) findings.push_back(missing(check.field.name));
    } else if (check.type_mismatch) {
      findings.push_back(*check.type_mismatch);
    } else if (check.column->IsNull(row)) {
      if (check.field.required()) findings.push_back(missing(check.field.name));
    } else if (check.field.unique) {
      std::string text = cell_text(*check.column, row);
      if (!check.seen.insert(text).second) {
        findings.push_back(SVE::UniqueViolation{checks.scope, check.field.name, std::move(text)});
      }
    }
  }
}

void check_nodes(const Schema& schema, const NodeFrame& nodes, std::vector<SVE>& findings) {
  if (schema.node_schemas.empty()) return;
  absl::flat_hash_map<std::string_view, TableChecks> by_label;
  for (const auto& [label, declared] : schema.node_schemas) {
    auto fields = schema.resolved_fields(label);
    if (!fields.ok()) {
      findings.push_back(SVE::NodeFieldTypeMismatch{label, "<schema>", "resolved schema", fields.error().message()});
      continue;
    }
    TableChecks checks{"node label " + label, {}};
    for (FieldDef& field : *fields) {
      checks.fields.push_back(field_check(*nodes.batch(), std::move(field), [&](const std::string& name,
                                                                                std::string expected,
                                                                                std::string actual) {
        return SVE::NodeFieldTypeMismatch{label, name, std::move(expected), std::move(actual)};
      }));
    }
    by_label.emplace(label, std::move(checks));
  }
  if (nodes.num_rows() == 0) return;

  const auto label_lists = node_label_lists(nodes);
  const auto& label_texts = static_cast<const arrow::StringArray&>(*label_lists->values());
  const auto& ids = *nodes.id_column();
  // Looked up by hash: a row may list any number of labels.
  absl::flat_hash_set<std::string_view> row_labels;
  for (std::int64_t row = 0; row < nodes.num_rows(); ++row) {
    if (label_lists->IsNull(row)) continue;
    const std::string_view id = ids.GetView(row);
    row_labels.clear();
    for (auto item = label_lists->value_offset(row); item < label_lists->value_offset(row + 1); ++item) {
      if (label_texts.IsNull(item)) continue;
      const std::string_view label = label_texts.GetView(item);
      // A label listed twice is checked once: a second pass would find the row's own value
      // again in the unique sets and repeat every finding.
      if (!row_labels.insert(label).second) continue;
      const auto found = by_label.find(label);
      if (found == by_label.end()) {
        findings.push_back(SVE::UndefinedNodeLabel{std::string(id), std::string(label)});
        continue;
      }
      check_row(found->second, row, [&](const std::string& field) {
        return SVE::MissingRequiredNodeField{std::string(id), std::string(label), field};
      }, findings);
    }
  }
}

void check_edges(const Schema& schema, const EdgeFrame& edges, std::vector<SVE>& findings) {
  // A table without rows is not read at all: an unvalidated empty table may lack its columns.
  if (schema.edge_schemas.empty() || edges.num_rows() == 0) return;
  absl::flat_hash_map<std::string_view, TableChecks> by_type;
  for (const auto& [edge_type, declared] : schema.edge_schemas) {
    TableChecks checks{"edge type " + edge_type, {}};
    for (const FieldDef& field : declared.fields) {
      checks.fields.push_back(field_check(*edges.batch(), field, [&](const std::string& name,
                                                                     std::string expected, std::string actual) {
        return SVE::EdgeFieldTypeMismatch{edge_type, name, std::move(expected), std::move(actual)};
      }));
    }
    by_type.emplace(edge_type, std::move(checks));
  }

  const auto src = edge_string_column(edges, kSrcColumn).expect("validated EdgeFrame must contain Utf8 _src");
  const auto dst = edge_string_column(edges, kDstColumn).expect("validated EdgeFrame must contain Utf8 _dst");
  for (std::uint32_t row = 0; row < edges.num_rows(); ++row) {
    const std::string_view source = src->GetView(row);
    const std::string_view destination = dst->GetView(row);
    const std::string_view edge_type = edges.edge_type_at(row);
    const auto found = by_type.find(edge_type);
    if (found == by_type.end()) {
      findings.push_back(SVE::UndefinedEdgeType{std::string(source), std::string(destination), std::string(edge_type)});
      continue;
    }
    check_row(found->second, row, [&](const std::string& field) {
      return SVE::MissingRequiredEdgeField{std::string(source), std::string(destination), std::string(edge_type),
                                           field};
    }, findings);
  }
}

}  // namespace

std::vector<SchemaValidationError> validate_graph(const Weftnet& graph) {
  std::vector<SchemaValidationError> findings;
  if (!graph.schema()) return findings;
  check_nodes(*graph.schema(), graph.nodes(), findings);
  check_edges(*graph.schema(), graph.edges(), findings);
  return findings;
}

}  // namespace quivel
