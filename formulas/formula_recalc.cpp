#include "formulas/formula_recalc.h"

#include <algorithm>

#include "formulas/IngFormulas.h"
#include "formulas/formula_blocks.h"

namespace vexa {

void TRecalcPass::Start(const std::vector<TRecalcSeed>& seeds) {
  id_ = engine_.NextSeq();
  nodes_.clear();
  readers_.clear();
  changes_.clear();
  ready_.clear();
  next_ = 0;
  finished_ = 0;
  for (const TRecalcSeed& s : seeds) {
    Node& node = nodes_[NodeOf(s.root)];
    if (s.address) {
      AddChange(node, s.address);
    } else {
      node.whole = true;
    }
  }
}

void TRecalcPass::AddChange(Node& node, TAddressFormulaBlock* address) {
  changes_.push_back({address, node.changed});
  node.changed = static_cast<uint32_t>(changes_.size() - 1);
}

size_t TRecalcPass::NodeOf(TFormulaRootBlock* root) {
  TFormulaRootBlock::PassSlot& slot = root->Slot();
  if (slot.pass != id_) {
    slot = {id_, nodes_.size()};
    nodes_.emplace_back().root = root;
  }
  return slot.node;
}

void TRecalcPass::Discover() {
  // nodes_ grows while it is walked: every reader found is walked in turn.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    TFormulaRootBlock& root = *nodes_[i].root;
    nodes_[i].readersFrom = static_cast<uint32_t>(readers_.size());
    for (const TFormulaRootBlock::Reader& reader : engine_.ReaderCandidates(root)) {
      if (reader.templates && !engine_.ReadsCell(*reader.address, root.Coord())) continue;
      const size_t r = NodeOf(reader.owner);
      readers_.push_back({r, reader.address});
      ++nodes_[r].waiting;
    }
    nodes_[i].readersTo = static_cast<uint32_t>(readers_.size());
  }
}

void TRecalcPass::Run(const std::vector<TRecalcSeed>& seeds) {
  Start(seeds);
  Discover();
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].waiting == 0) ready_.push_back(i);
  }
  while (finished_ < nodes_.size()) {
    if (next_ == ready_.size()) {
      SettleCycles();
      continue;
    }
    const size_t i = ready_[next_++];
    Node& node = nodes_[i];
    node.done = true;
    const std::string before = node.root->Value();
    Compute(node);
    Finish(i, before);
  }
}

void TRecalcPass::Compute(Node& node) {
  TFormulaRootBlock& root = *node.root;
  // Reached only through others and nothing it reads changed: it stays as
  // it is, computed or not.
  if (!node.whole && node.changed == kNone) return;
  // Never computed yet: there are no values below it to start from.
  if (node.whole || !root.Calculated()) {
    root.Recalc();
    return;
  }
  // An address over a range is named once for every changed cell in it, and
  // a long formula may read one cell many times: each block is computed
  // once all the same.
  for (uint32_t c = node.changed; c != kNone; c = changes_[c].next) changes_[c].address->Mark();
  root.RecalcMarked();
}

void TRecalcPass::Finish(size_t index, const std::string& before) {
  ++finished_;
  TFormulaRootBlock& root = *nodes_[index].root;
  const bool tell = root.Value() != before && engine_.StoreResult(root, before);
  for (size_t e = nodes_[index].readersFrom; e < nodes_[index].readersTo; ++e) {
    Node& reader = nodes_[readers_[e].node];
    if (reader.done) continue;
    if (tell) AddChange(reader, readers_[e].address);
    if (--reader.waiting == 0) ready_.push_back(readers_[e].node);
  }
}

// Every unfinished formula now waits for another unfinished one, so some of
// them lie on cycles; the others read from a cycle and are released once the
// cycle's formulas have their value.
void TRecalcPass::SettleCycles() {
  const std::vector<size_t> members = CycleMembers();
  for (size_t i : members) nodes_[i].done = true;
  for (size_t i : members) {
    TFormulaRootBlock& root = *nodes_[i].root;
    const std::string before = root.Value();
    root.SetUncomputed(kCycleValue);
    Finish(i, before);
  }
}

// The unfinished nodes that lie on a cycle: members of a strongly connected
// component of more than one node, or nodes that read themselves (Tarjan's
// algorithm, with an explicit stack: a chain of formulas can be as long as
// a table).
std::vector<size_t> TRecalcPass::CycleMembers() const {
  constexpr size_t kUnvisited = static_cast<size_t>(-1);
  std::vector<size_t> order(nodes_.size(), kUnvisited), low(nodes_.size(), 0);
  std::vector<bool> onStack(nodes_.size(), false);
  std::vector<size_t> stack;
  std::vector<std::pair<size_t, size_t>> calls;  // node, next reader to look at
  std::vector<size_t> members;
  size_t counter = 0;
  auto enter = [&](size_t v) {
    order[v] = low[v] = counter++;
    stack.push_back(v);
    onStack[v] = true;
    calls.emplace_back(v, 0);
  };
  for (size_t start = 0; start < nodes_.size(); ++start) {
    if (nodes_[start].done || order[start] != kUnvisited) continue;
    enter(start);
    while (!calls.empty()) {
      auto& [v, next] = calls.back();
      const Node& node = nodes_[v];
      if (next < node.readersTo - node.readersFrom) {
        const size_t w = readers_[node.readersFrom + next++].node;
        if (nodes_[w].done) continue;
        if (order[w] == kUnvisited) {
          enter(w);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      const size_t done = v;
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      if (low[done] != order[done]) continue;
      // `done` heads a component: it and everything above it on the stack.
      const auto head = std::find(stack.rbegin(), stack.rend(), done).base() - 1;
      const bool cyclic = stack.end() - head > 1 ||
                          std::any_of(readers_.begin() + node.readersFrom, readers_.begin() + node.readersTo,
                                      [done](const Reader& r) { return r.node == done; });
      for (auto it = head; it != stack.end(); ++it) {
        onStack[*it] = false;
        if (cyclic) members.push_back(*it);
      }
      stack.erase(head, stack.end());
    }
  }
  return members;
}

}  // namespace vexa
