#pragma once
// Formula trees. A formula is parsed once into a tree of blocks; every
// instance (one per clone and, for list tables, per line) is a deep copy.
// Each block caches its value. Recalc recomputes a whole subtree; when only
// some addresses read changed cells, they are marked (with every block above
// them) and RecalcMarked recomputes just the marked blocks, each once
// however many of the addresses below it changed.
//
// Chains of operators of one precedence ("1+2-3+...") are one block with
// many operands, not a nested tree, so that a formula of a hundred thousand
// terms is shallow: every walk over the tree is recursive.
//
// A block never writes to the store: the engine decides when a root's value
// is stored and whom that change reaches (see formula_recalc.h).
//
// Ownership: a block owns its children; a root owns its expression and
// registers its address blocks in the engine's dependency index for as long
// as it lives. Blocks are used on the user-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexa {

class TIngFormulas;
class TDataTable;

// Clone parameters as name=value pairs in their order.
using TCloneParams = std::vector<std::pair<std::string, std::string>>;

inline constexpr int kAllClones = -1;
inline constexpr int kToLast = 2147483647;

// own + delta for a relative line or column ("(@+n)", and moving an
// instance). A position outside the int range can name no line or column:
// it saturates to the int range, short of kToLast (which means "to the
// last"), so that it stays out of range instead of wrapping.
int ShiftPosition(int64_t own, int64_t delta);

struct TCoord {
  std::string Form;
  std::string Cloneset;
  int CloneNo = 1;  // kAllClones: every clone
  TCloneParams Params;
  std::string Table;
};

// The target cell of a formula.
struct TStorageCoord : TCoord {
  int Line = 0;
  int Col = 0;
};

// One item of a line or column range list; Anchor is the own line or column
// an item written with "@" was taken from (-1 for absolute items).
struct TRange {
  int From = 0;
  int To = 0;
  int Anchor = -1;
};
using TRangeList = std::vector<TRange>;

// One item of a line template: the cell of column Col must match Pattern.
// A non-zero N marks the item for lookup through the table's find index.
struct TTemplateItem {
  int Col = 0;
  std::string Pattern;
  int N = 0;
};
// Alternatives of one bracket group; a line satisfies every group.
using TTemplateGroup = std::vector<TTemplateItem>;
using TTemplates = std::vector<TTemplateGroup>;

// A parsed address.
struct TFormulaCoord : TCoord {
  TRangeList Lines;
  TRangeList Cols;
  TTemplates Templates;
  int OwnClone = 1;           // the own clone number the clone was taken from
  bool CloneFollows = false;  // the clone moves with the instance
  // Clone chosen by a parameter: the clone whose SelectName equals
  // SelectValue. With OwnParamName set, SelectValue is the own clone's value
  // of that parameter and follows the instance.
  std::string SelectName;
  std::string OwnParamName;
  std::string SelectValue;

  bool SelectsByParam() const { return !SelectName.empty() || !OwnParamName.empty(); }
  bool IsRelative() const;
  bool LinesContain(int line) const;
  bool ColsContain(int col) const;
  bool TemplatesTestCol(int col) const;
};

// What an instance moves to.
struct TRebind {
  int CloneNo = 1;
  const TCloneParams* Params = nullptr;
  int Col = 0;
  int Line = 0;
};

// An argument handed to a function: its value and, for an address, the
// individual cell values behind it.
struct TFormulaArg {
  const std::string& Value;
  const std::vector<std::string>& Values;
};

class TFormulaRootBlock;
class TAddressFormulaBlock;

class TFormulaBlock {
 public:
  explicit TFormulaBlock(TIngFormulas* engine) : engine_(engine) {}
  virtual ~TFormulaBlock() = default;
  TFormulaBlock(const TFormulaBlock&) = delete;
  TFormulaBlock& operator=(const TFormulaBlock&) = delete;

  // Recalculates the children first: all of them, or only the marked ones.
  virtual void RecalcChildren(bool /*onlyMarked*/) {}
  virtual void ComputeValue(std::string& out) { out = value_; }
  virtual void CollectSources(std::vector<std::string>& /*list*/) const {}
  virtual void Rebind(const TRebind& /*to*/) {}
  virtual std::unique_ptr<TFormulaBlock> CloneBlock() const = 0;
  // Sets the parent of this block and of all blocks below.
  virtual void SetParent(TFormulaBlock* parent) { parent_ = parent; }
  // Adds the address blocks of this subtree.
  virtual void CollectAddresses(std::vector<TAddressFormulaBlock*>& /*out*/) {}

  // Recomputes this block and everything below it.
  void Recalc();
  // This block and the blocks above it are to be computed again.
  void Mark();
  // Recomputes the marked blocks of this subtree, children first.
  void RecalcMarked();
  const std::string& Value() const { return value_; }
  const std::vector<std::string>& ValueList() const { return values_; }
  TFormulaBlock* Parent() const { return parent_; }

 protected:
  TIngFormulas* engine_;
  TFormulaBlock* parent_ = nullptr;
  std::string value_;
  std::vector<std::string> values_;

 private:
  void Update(bool onlyMarked);
  bool marked_ = false;
};

using TBlockPtr = std::unique_ptr<TFormulaBlock>;

class TConstFormulaBlock : public TFormulaBlock {
 public:
  TConstFormulaBlock(TIngFormulas* engine, std::string literal);
  TBlockPtr CloneBlock() const override;
};

class TFormulaNameBlock : public TFormulaBlock {
 public:
  TFormulaNameBlock(TIngFormulas* engine, std::string name);
  void ComputeValue(std::string& out) override;
  TBlockPtr CloneBlock() const override;

 private:
  std::string name_;
};

// Blocks with child blocks.
class TFormulaParentBlock : public TFormulaBlock {
 public:
  using TFormulaBlock::TFormulaBlock;
  void RecalcChildren(bool onlyMarked) override;
  void CollectSources(std::vector<std::string>& list) const override;
  void Rebind(const TRebind& to) override;
  void SetParent(TFormulaBlock* parent) override;
  void CollectAddresses(std::vector<TAddressFormulaBlock*>& out) override;

 protected:
  void CopyChildren(const TFormulaParentBlock& from);
  std::vector<TBlockPtr> children_;
};

// A left-to-right chain of operators: ((first op1 second) op2 third) ...
class TFormulaOperationBlock : public TFormulaParentBlock {
 public:
  TFormulaOperationBlock(TIngFormulas* engine, TBlockPtr first);
  TFormulaOperationBlock(TIngFormulas* engine, int op, TBlockPtr left, TBlockPtr right);
  // Adds "op operand" at the end of the chain.
  void Append(int op, TBlockPtr operand);
  void ComputeValue(std::string& out) override;
  TBlockPtr CloneBlock() const override;

 private:
  explicit TFormulaOperationBlock(TIngFormulas* engine) : TFormulaParentBlock(engine) {}
  std::vector<int> ops_;  // ops_[i] joins the value so far with children_[i + 1]
};

class TFormulaFunctionBlock : public TFormulaParentBlock {
 public:
  TFormulaFunctionBlock(TIngFormulas* engine, std::string name, std::vector<TBlockPtr> args);
  void ComputeValue(std::string& out) override;
  TBlockPtr CloneBlock() const override;

 protected:
  std::vector<TFormulaArg> Args() const;
  std::string name_;
};

class TFormulaMethodBlock : public TFormulaFunctionBlock {
 public:
  TFormulaMethodBlock(TIngFormulas* engine, std::string object, std::string method, std::vector<TBlockPtr> args);
  void ComputeValue(std::string& out) override;
  TBlockPtr CloneBlock() const override;

 private:
  std::string object_;
};

class TAddressFormulaBlock : public TFormulaBlock {
 public:
  TAddressFormulaBlock(TIngFormulas* engine, TFormulaCoord coord);
  ~TAddressFormulaBlock() override;
  void ComputeValue(std::string& out) override;
  void CollectSources(std::vector<std::string>& list) const override;
  void Rebind(const TRebind& to) override;
  TBlockPtr CloneBlock() const override;
  void CollectAddresses(std::vector<TAddressFormulaBlock*>& out) override { out.push_back(this); }

  const TFormulaCoord& Coord() const { return coord_; }
  // Creation order; keeps recalculation order independent of addresses.
  uint64_t Seq() const { return seq_; }
  // The root whose expression holds this address (set by the root).
  TFormulaRootBlock* Owner() const { return owner_; }
  void SetOwner(TFormulaRootBlock* root) { owner_ = root; }
  // Whether a line of the table satisfies every template group.
  bool LineMatches(const TDataTable& table, int line) const;
  // The dependency index's bookkeeping of this block: the node it is listed
  // in, or null. The coordinate does not change while it is listed.
  struct Registration {
    void* node = nullptr;
    int kind = 0;
  };
  Registration& Registered() { return registration_; }

 private:
  void ReadTable(TDataTable& table, std::string& out, bool& first);
  void ReadLine(TDataTable& table, int line, std::string& out, bool& first);
  TFormulaCoord coord_;
  uint64_t seq_;
  TFormulaRootBlock* owner_ = nullptr;
  Registration registration_;
};

class TFormulaRootBlock : public TFormulaBlock {
 public:
  TFormulaRootBlock(TIngFormulas* engine, TStorageCoord coord, int decimals);
  ~TFormulaRootBlock() override;

  void SetExpression(TBlockPtr expression);
  void RecalcChildren(bool onlyMarked) override;
  void ComputeValue(std::string& out) override;
  void CollectSources(std::vector<std::string>& list) const override;
  void Rebind(const TRebind& to) override;
  TBlockPtr CloneBlock() const override;
  std::unique_ptr<TFormulaRootBlock> CloneRoot() const;

  const TStorageCoord& Coord() const { return coord_; }
  const std::vector<TAddressFormulaBlock*>& Addresses() const { return addresses_; }
  // Creation order: independent formulas are calculated in it.
  uint64_t Order() const { return order_; }
  // Sets the cached value without storing (the stored value of the target).
  void SetCached(std::string value) { value_ = std::move(value); }
  // Sets a value that was not computed (a cycle's); the caches below are
  // then stale, so the next calculation computes the formula whole.
  void SetUncomputed(std::string value) {
    value_ = std::move(value);
    calculated_ = false;
  }
  // False until computed whole, and again after SetUncomputed.
  bool Calculated() const { return calculated_; }
  // Registers / unregisters every address in the dependency index.
  void Register();
  void Unregister();

  // Where a recalculation keeps this root: its node in the pass with that
  // number (a hash table of all roots would cost as much as computing them).
  struct PassSlot {
    uint64_t pass = 0;
    size_t node = 0;
  };
  PassSlot& Slot() { return slot_; }
  // The addresses that may read this root's target, as the dependency index
  // answered in the generation noted (kept by the engine), each with its
  // root and whether it has templates, so that walking them does not touch
  // the addresses themselves.
  struct Reader {
    TAddressFormulaBlock* address;
    TFormulaRootBlock* owner;
    bool templates;
  };
  struct ReaderCache {
    uint64_t generation = 0;
    std::vector<Reader> readers;
  };
  ReaderCache& Readers() { return readers_; }

 private:
  PassSlot slot_;
  ReaderCache readers_;
  TStorageCoord coord_;
  int decimals_;
  uint64_t order_;
  TBlockPtr expression_;
  std::vector<TAddressFormulaBlock*> addresses_;
  bool relative_ = false;
  bool calculated_ = false;
  bool registered_ = false;
};

}  // namespace vexa
