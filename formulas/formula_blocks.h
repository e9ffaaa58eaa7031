#pragma once
// Formula trees. A formula is parsed once into a tree of blocks; every
// instance (one per clone and, for list tables, per line) is a deep copy.
// Each block caches its value; Recalc recomputes it and, when it changed and
// the recalculation was not deep, climbs to the parent, which is how a
// changed cell ripples through a formula up to its root. The root writes its
// value into the store and announces the change, so chains of formulas
// follow.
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

  virtual void RecalcChildren() {}
  virtual void ComputeValue(std::string& out) { out = value_; }
  virtual void CollectSources(std::vector<std::string>& /*list*/) const {}
  virtual void Rebind(const TRebind& /*to*/) {}
  virtual std::unique_ptr<TFormulaBlock> CloneBlock() const = 0;
  // Sets the parent of this block and of all blocks below.
  virtual void SetParent(TFormulaBlock* parent) { parent_ = parent; }
  // Adds the address blocks of this subtree.
  virtual void CollectAddresses(std::vector<TAddressFormulaBlock*>& /*out*/) {}

  void Recalc(bool deep);
  const std::string& Value() const { return value_; }
  const std::vector<std::string>& ValueList() const { return values_; }
  TFormulaBlock* Parent() const { return parent_; }
  TFormulaRootBlock* Root();

 protected:
  // Takes a changed value; the default caches it and climbs unless deep.
  virtual void ValueChanged(std::string value, bool deep);

  TIngFormulas* engine_;
  TFormulaBlock* parent_ = nullptr;
  std::string value_;
  std::vector<std::string> values_;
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
  void RecalcChildren() override;
  void CollectSources(std::vector<std::string>& list) const override;
  void Rebind(const TRebind& to) override;
  void SetParent(TFormulaBlock* parent) override;
  void CollectAddresses(std::vector<TAddressFormulaBlock*>& out) override;

 protected:
  void CopyChildren(const TFormulaParentBlock& from);
  std::vector<TBlockPtr> children_;
};

class TFormulaOperationBlock : public TFormulaParentBlock {
 public:
  TFormulaOperationBlock(TIngFormulas* engine, int op, TBlockPtr left, TBlockPtr right);
  void ComputeValue(std::string& out) override;
  TBlockPtr CloneBlock() const override;

 private:
  TFormulaOperationBlock(TIngFormulas* engine, int op) : TFormulaParentBlock(engine), op_(op) {}
  int op_;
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
  bool LineMatches(TDataTable& table, int line) const;
  TFormulaCoord coord_;
  uint64_t seq_;
  Registration registration_;
};

class TFormulaRootBlock : public TFormulaBlock {
 public:
  TFormulaRootBlock(TIngFormulas* engine, TStorageCoord coord, int decimals);
  ~TFormulaRootBlock() override;

  void SetExpression(TBlockPtr expression);
  void RecalcChildren() override;
  void ComputeValue(std::string& out) override;
  void CollectSources(std::vector<std::string>& list) const override;
  void Rebind(const TRebind& to) override;
  TBlockPtr CloneBlock() const override;
  std::unique_ptr<TFormulaRootBlock> CloneRoot() const;

  const TStorageCoord& Coord() const { return coord_; }
  const std::vector<TAddressFormulaBlock*>& Addresses() const { return addresses_; }
  // Sets the cached value without storing (the stored value of the target).
  void SetCached(std::string value) { value_ = std::move(value); }
  bool Calculated() const { return calculated_; }
  uint64_t ComputedPass() const { return computedPass_; }
  // Registers / unregisters every address in the dependency index.
  void Register();
  void Unregister();

 protected:
  void ValueChanged(std::string value, bool deep) override;

 private:
  TStorageCoord coord_;
  int decimals_;
  TBlockPtr expression_;
  std::vector<TAddressFormulaBlock*> addresses_;
  bool storing_ = false;
  bool relative_ = false;
  bool calculated_ = false;
  bool registered_ = false;
  uint64_t computedPass_ = 0;
};

}  // namespace vexa
