/*
 * Implements the `LogicalPlan` members that read or replace a node's input, the iterative
 * destructor, and debug text for hints. Every non-`Scan` alternative keeps its input in a field
 * named `input`, so generic lambdas in `std::visit` handle all wrappers alike and only `Scan`
 * needs its own case. `with_input` copies the outer node and swaps its input, leaving the old
 * input shared with the original plan.
 */
#include "core/query/plan.h"

#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "core/base/overloaded.h"

namespace quivel {

LogicalPlan::~LogicalPlan() {
  // Inputs held by this node alone are freed in a loop, each after its own input was detached,
  // so no destructor runs inside another however long the chain.
  auto detach = [](LogicalPlan& plan) {
    // Moving the input out leaves the node's own pointer null, so the node's member destructors
    // have no chain left to free.
    return std::visit(Overloaded{
                          [](Scan&) { return PlanPtr(); },
                          [](auto& wrapper) { return std::move(wrapper.input); },
                      },
                      plan.node);
  };
  PlanPtr next = detach(*this);
  // A use count of one means this loop holds the last reference. A node shared with another plan
  // ends the loop; it is released normally when `next` goes out of scope, and its chain stays
  // alive for its other owners.
  while (next != nullptr && next.use_count() == 1) {
    // Sole owner: nobody else can see the node, and it was built as a non-const plan.
    PlanPtr after = detach(const_cast<LogicalPlan&>(*next));
    // Assigning drops the previous node, whose input is already detached, so its destructor frees
    // only its own fields.
    next = std::move(after);
  }
}

const LogicalPlan* LogicalPlan::input() const { return shared_input().get(); }

const PlanPtr& LogicalPlan::shared_input() const {
  // A static null pointer lets the `Scan` case return a reference that outlives the call.
  static const PlanPtr kNone;
  return std::visit(Overloaded{
                        [](const Scan&) -> const PlanPtr& { return kNone; },
                        [](const auto& wrapper) -> const PlanPtr& { return wrapper.input; },
                    },
                    node);
}

LogicalPlan LogicalPlan::with_input(PlanPtr input) const {
  QV_CHECK(input != nullptr, "a plan node over no input");
  // The copy shares the original input pointer until it is replaced below; the original plan is
  // not touched.
  LogicalPlan rebuilt = *this;
  std::visit(Overloaded{
                 [](Scan&) { throw InternalFault("a scan has no input to replace"); },
                 [&](auto& wrapper) { wrapper.input = std::move(input); },
             },
             rebuilt.node);
  return rebuilt;
}

PlanPtr shared_plan(LogicalPlan plan) { return std::make_shared<LogicalPlan>(std::move(plan)); }

std::vector<const LogicalPlan*> plan_chain(const LogicalPlan& plan) {
  std::vector<const LogicalPlan*> chain;
  // Stops after the `Scan`, whose `input()` is nullptr, so a lone scan gives a chain of one.
  for (const LogicalPlan* node = &plan; node != nullptr; node = node->input()) chain.push_back(node);
  return chain;
}

void debug_append(std::string& out, PartitionStrategy strategy) {
  // Any value other than `ExpandFrontier` prints as "PatternRoots".
  out += strategy == PartitionStrategy::ExpandFrontier ? "ExpandFrontier" : "PatternRoots";
}

void debug_append(std::string& out, const PlanHint& hint) {
  std::visit(Overloaded{
                 [&](PlanHint::TopK top) { DebugRecord(out, "TopK").field("n", top.n).close(); },
                 [&](PlanHint::LimitAware aware) { DebugRecord(out, "LimitAware").field("n", aware.n).close(); },
                 [&](PlanHint::PartitionParallel parallel) {
                   DebugRecord(out, "PartitionParallel").field("strategy", parallel.strategy).close();
                 },
             },
             hint.kind);
}

}  // namespace quivel
