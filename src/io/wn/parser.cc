/*
 * Turns the text of a `.wn` document into a ParsedWnDocument by running the grammar's recogniser
 * and walking each top-level item as the sink receives it. DocumentWalk dispatches on the item's
 * rule and reads the children where the grammar places them. It converts values with parse_object,
 * parse_string, parse_props and parse_field_def, and collects everything into one document that
 * parse_wn moves out at the end. A syntax error anywhere takes precedence over a walk error, and
 * the first walk error over later ones.
 */
#include "io/wn/parser.h"

#include <limits>
#include <optional>

#include "core/base/debug_text.h"
#include "core/base/result.h"
#include "io/wn/field_def.h"
#include "io/wn/grammar.h"
#include "io/wn/values.h"

namespace quivel::io {
namespace {

// Each item of the document, by its rule. The grammar fixes the shape of every item, so the
// children are read in their places.
class DocumentWalk {
 public:
  Result<void> item(const TreeNode& node) {
    switch (node.rule()) {
      case Rule::meta_block: return meta_block(node);
      case Rule::namespace_block: return namespace_block(node);
      case Rule::import_stmt: {
        QV_ASSIGN_OR_RETURN(std::string path, parse_string(node.first_child()));
        document_.imports.push_back(std::move(path));
        return {};
      }
      case Rule::node_schema: return node_schema(node);
      case Rule::edge_schema: return edge_schema(node);
      case Rule::node_decl: return node_decl(node);
      case Rule::edge_decl: return edge_decl(node);
      // Comments produce no node, so they never arrive here.
      default: return {};  // bom and EOI
    }
  }

  // Callable only on an rvalue walk; the walk's document is left moved-from.
  ParsedWnDocument take() && { return std::move(document_); }

 private:
  Result<void> meta_block(const TreeNode& node) {
    QV_ASSIGN_OR_RETURN(WNValue::Object entries, parse_object(node.first_child()));
    // All meta blocks feed one map; a key repeated in a later block replaces the earlier value.
    for (auto& [key, value] : entries) document_.meta.insert_or_assign(key, std::move(value));
    return {};
  }

  Result<void> namespace_block(const TreeNode& node) {
    QV_ASSIGN_OR_RETURN(WNValue::Object entries, parse_object(node.first_child()));
    for (auto& [key, value] : entries) {
      // Only string values are accepted. The first non-string value fails the item, after earlier
      // keys of the same block have already been stored.
      auto* text = std::get_if<std::string>(&value.value);
      if (text == nullptr) {
        return WNError(WNError::ParseError{"namespace value for " + key + " must be string, got " + debug_string(value)});
      }
      document_.schema.namespaces.insert_or_assign(key, std::move(*text));
    }
    return {};
  }

  Result<void> node_schema(const TreeNode& node) {
    NodeSchema schema;
    // Children are the label, an optional extends_clause, then field_defs; anything else is read
    // as a field_def.
    for (const TreeNode child : node) {
      if (child.rule() == Rule::label) {
        schema.name = child.text();
      } else if (child.rule() == Rule::extends_clause) {
        schema.parent = std::string(child.first_child().text());
      } else {
        QV_ASSIGN_OR_RETURN(FieldDef field, parse_field_def(child));
        schema.fields.push_back(std::move(field));
      }
    }
    // The key is copied before the schema is moved into the map; a later schema with the same
    // label replaces the earlier one.
    std::string label = schema.name;
    document_.schema.node_schemas.insert_or_assign(std::move(label), std::move(schema));
    return {};
  }

  Result<void> edge_schema(const TreeNode& node) {
    EdgeSchema schema;
    for (const TreeNode child : node) {
      if (child.rule() == Rule::edge_type) {
        schema.name = child.text();
      } else {
        QV_ASSIGN_OR_RETURN(FieldDef field, parse_field_def(child));
        schema.fields.push_back(std::move(field));
      }
    }
    std::string edge_type = schema.name;
    document_.schema.edge_schemas.insert_or_assign(std::move(edge_type), std::move(schema));
    return {};
  }

  Result<void> node_decl(const TreeNode& node) {
    ParsedNodeDecl decl;
    for (const TreeNode child : node) {
      if (child.rule() == Rule::node_id) {
        decl.id = child.text();
      } else if (child.rule() == Rule::node_label_clause) {
        // The clause's only child is a label_list, whose children are the labels in written order.
        for (const TreeNode label : child.first_child()) decl.labels.emplace_back(label.text());
      } else {
        // The one remaining optional child is props.
        QV_ASSIGN_OR_RETURN(decl.props, parse_props(child));
      }
    }
    document_.nodes.push_back(std::move(decl));
    return {};
  }

  Result<void> edge_decl(const TreeNode& node) {
    // The children are fixed: node_ref, the arrow rule, node_ref, and optionally props, read in
    // that order.
    auto child = node.begin();
    const std::string_view first = (*child).text();
    const TreeNode arrow = *++child;
    const std::string_view second = (*++child).text();
    WNValue::Object props;
    if (++child != node.end()) {
      QV_ASSIGN_OR_RETURN(props, parse_props(*child));
    }
    const std::string edge_type(arrow.first_child().text());
    auto& edges = document_.edges;
    // in_edge records the node written second first, so `a <-[T]- b` yields b then a. bi_edge
    // yields one record per direction, with props copied into the first and moved into the second.
    // Only undirected_edge reaches the default.
    switch (arrow.rule()) {
      case Rule::out_edge:
        edges.push_back({std::string(first), std::string(second), edge_type, std::move(props), 0});
        break;
      case Rule::in_edge:
        edges.push_back({std::string(second), std::string(first), edge_type, std::move(props), 1});
        break;
      case Rule::bi_edge:
        edges.push_back({std::string(first), std::string(second), edge_type, props, 0});
        edges.push_back({std::string(second), std::string(first), edge_type, std::move(props), 1});
        break;
      default:
        edges.push_back({std::string(first), std::string(second), edge_type, std::move(props), 3});
        break;
    }
    return {};
  }

  ParsedWnDocument document_;
};

}  // namespace

Result<ParsedWnDocument> parse_wn(std::string_view text) {
  // Items are walked as they are recognised; after the first failing item only recognition goes
  // on, since a syntax error anywhere in the text is the error to report.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    // Checked here so that an oversized text becomes a ParseError rather than tripping
    // recognise_file's size check.
    return WNError(WNError::ParseError{"a document of " + std::to_string(text.size()) + " bytes is larger than 4 GiB"});
  }
  DocumentWalk walk;
  std::optional<WNError> walk_error;
  const std::optional<SyntaxError> syntax_error = recognise_file(text, [&](const TreeNode& node) {
    // After the first walk error, later items are skipped, but recognition still runs to the end
    // of the text.
    if (walk_error) return;
    Result<void> walked = walk.item(node);
    if (!walked.ok()) walk_error = std::move(walked).error();
  });
  // Reported even when an earlier item also failed to walk.
  if (syntax_error) return WNError(WNError::ParseError{syntax_error->message});
  if (walk_error) return std::move(*walk_error);
  return std::move(walk).take();
}

}  // namespace quivel::io
