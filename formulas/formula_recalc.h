#pragma once
// One recalculation: the formulas asked for and every formula that reads
// them, transitively, each computed once, sources before their readers
// (otherwise in creation order, then as they become ready). A
// changed value reaches only the addresses that read it, so a formula whose
// sources kept their values is not computed again. The work follows the
// number of formulas and of the addresses that read them, never its square.
//
// Formulas that read themselves, directly or through other formulas, have
// no value that could be computed: each formula on such a cycle gets
// kCycleValue and is not computed. Formulas reading a cycle are computed as
// usual and take that text as they take any other text operand.
//
// The engine owns one pass and runs it again and again: its buffers keep
// their size from one calculation to the next (fresh buffers of a large
// sheet cost page faults on every calculation). It holds raw pointers to
// roots while it runs, so formulas must not be added or removed meanwhile.

#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

class TIngFormulas;
class TFormulaRootBlock;
class TAddressFormulaBlock;

// What a recalculation starts from: a root to compute whole (no address),
// or an address of a root whose cells changed.
struct TRecalcSeed {
  TFormulaRootBlock* root = nullptr;
  TAddressFormulaBlock* address = nullptr;
};

class TRecalcPass {
 public:
  explicit TRecalcPass(TIngFormulas& engine) : engine_(engine) {}
  TRecalcPass(const TRecalcPass&) = delete;
  TRecalcPass& operator=(const TRecalcPass&) = delete;

  void Run(const std::vector<TRecalcSeed>& seeds);

 private:
  // Nodes are kept small: a calculation of a whole sheet walks one per
  // formula, and its time follows the memory it touches.
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Node {
    TFormulaRootBlock* root = nullptr;
    uint32_t waiting = 0;  // sources in this pass not finished yet
    uint32_t readersFrom = 0, readersTo = 0;  // its part of readers_
    uint32_t changed = kNone;  // its first entry in changes_
    bool whole = false;  // compute the whole formula
    bool done = false;
  };
  struct Reader {
    size_t node;
    TAddressFormulaBlock* address;
  };
  // The addresses of a node whose cells changed, as a list through changes_.
  struct Change {
    TAddressFormulaBlock* address;
    uint32_t next;
  };
  void AddChange(Node& node, TAddressFormulaBlock* address);

  size_t NodeOf(TFormulaRootBlock* root);
  void Discover();
  void Compute(Node& node);
  // Stores a finished node's value when it changed and releases its readers.
  void Finish(size_t index, const std::string& before);
  void SettleCycles();
  std::vector<size_t> CycleMembers() const;

  void Start(const std::vector<TRecalcSeed>& seeds);

  TIngFormulas& engine_;
  uint64_t id_ = 0;
  std::vector<Node> nodes_;
  std::vector<Reader> readers_;  // of every node, node after node
  std::vector<Change> changes_;
  std::vector<size_t> ready_;  // in the order they became ready
  size_t next_ = 0;
  size_t finished_ = 0;
};

}  // namespace vexa
