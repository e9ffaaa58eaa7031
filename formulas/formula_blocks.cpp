/*
 * Implements the generic parts of the formula tree: cached values, marking for partial
 * recalculation, and the literal, name, operator-chain, function and method blocks. Recalc and
 * RecalcMarked both go through Update, which recalculates the children before the block's own
 * ComputeValue, so a parent always reads fresh child values. Mark walks up through parent_
 * pointers, so SetParent must have been run on a tree before its blocks are marked. Copies are
 * made with CloneBlock, and parent blocks copy their subtrees through CopyChildren.
 */
#include "formulas/formula_blocks.h"

#include <algorithm>
#include <limits>

#include "formulas/IngFormulas.h"
#include "formulas/formula_values.h"

namespace vexa {

int ShiftPosition(int64_t own, int64_t delta) {
  // The result is clamped to the int minimum and kToLast - 1. For example, own 5 with delta 3
  // gives 8. Own 2147483000 with delta 10^12 first clamps delta to 4294967292, and the sum then
  // clamps to 2147483646.
  constexpr int64_t lowest = std::numeric_limits<int>::min();
  constexpr int64_t highest = kToLast - 1;
  // Offsets come from formula text and can be anything; keep the sum itself
  // from overflowing before it is clamped.
  delta = std::clamp<int64_t>(delta, 2 * lowest, 2 * highest);
  return static_cast<int>(std::clamp(own + delta, lowest, highest));
}

// An address is true here when anything in it depends on the instance: a following clone, a clone
// chosen by an own parameter, or any range item written with "@". Absolute items carry Anchor -1.
bool TFormulaCoord::IsRelative() const {
  auto anchored = [](const TRangeList& list) {
    return std::any_of(list.begin(), list.end(), [](const TRange& r) { return r.Anchor >= 0; });
  };
  return CloneFollows || !OwnParamName.empty() || anchored(Lines) || anchored(Cols);
}

// With templates, Lines is not consulted and any line from 1 up may match. Whether a line really
// does depends on cell contents, so this test only admits a candidate.
bool TFormulaCoord::LinesContain(int line) const {
  if (!Templates.empty()) return line >= 1;
  // Items are inclusive: {3,5} contains 3, 4 and 5. An empty list contains no line.
  return std::any_of(Lines.begin(), Lines.end(), [line](const TRange& r) { return line >= r.From && line <= r.To; });
}

// Uses the same inclusive test without a template shortcut. For templated addresses, Candidates
// also accepts a column that TemplatesTestCol reports.
bool TFormulaCoord::ColsContain(int col) const {
  return std::any_of(Cols.begin(), Cols.end(), [col](const TRange& r) { return col >= r.From && col <= r.To; });
}

// Returns true when any item of any group reads column col. A change there can alter which lines
// match.
bool TFormulaCoord::TemplatesTestCol(int col) const {
  for (const auto& group : Templates) {
    for (const auto& item : group) {
      if (item.Col == col) return true;
    }
  }
  return false;
}

// Clears the mark first, so a later RecalcMarked skips this block. Every child is then recomputed
// whatever its mark.
void TFormulaBlock::Recalc() {
  marked_ = false;
  Update(false);
}

void TFormulaBlock::Mark() {
  // The walk stops at the first block already marked. Marks are cleared from the top down (Recalc
  // and RecalcMarked clear a block before its children), so a marked block's ancestors are all
  // marked too. Marking many addresses under one parent therefore visits each shared ancestor
  // once.
  for (TFormulaBlock* b = this; b && !b->marked_; b = b->parent_) b->marked_ = true;
}

void TFormulaBlock::RecalcMarked() {
  // An unmarked block is skipped together with its whole subtree. Nothing below it can be marked,
  // because Mark marks every ancestor.
  if (!marked_) return;
  marked_ = false;
  Update(true);
}

void TFormulaBlock::Update(bool onlyMarked) {
  // The children go first, so that ComputeValue reads their new values. value_ is replaced only
  // when the new text differs.
  RecalcChildren(onlyMarked);
  std::string v;
  ComputeValue(v);
  if (v != value_) value_ = std::move(v);
}

// A literal has no ComputeValue override, so the base version returns value_ itself and
// recalculation keeps the literal.
TConstFormulaBlock::TConstFormulaBlock(TIngFormulas* engine, std::string literal) : TFormulaBlock(engine) {
  value_ = std::move(literal);
}

TBlockPtr TConstFormulaBlock::CloneBlock() const { return std::make_unique<TConstFormulaBlock>(engine_, value_); }

TFormulaNameBlock::TFormulaNameBlock(TIngFormulas* engine, std::string name)
    : TFormulaBlock(engine), name_(std::move(name)) {}

// The name is looked up in the engine on every recalculation. The parser registered it with the
// engine when it built this block.
void TFormulaNameBlock::ComputeValue(std::string& out) { out = engine_->NamedValue(name_); }

// The cached value is copied too, so the copy shows the same value before its first recalculation.
TBlockPtr TFormulaNameBlock::CloneBlock() const {
  auto b = std::make_unique<TFormulaNameBlock>(engine_, name_);
  b->value_ = value_;
  return b;
}

void TFormulaParentBlock::RecalcChildren(bool onlyMarked) {
  for (auto& c : children_) onlyMarked ? c->RecalcMarked() : c->Recalc();
}

void TFormulaParentBlock::CollectSources(std::vector<std::string>& list) const {
  for (const auto& c : children_) c->CollectSources(list);
}

void TFormulaParentBlock::Rebind(const TRebind& to) {
  for (auto& c : children_) c->Rebind(to);
}

// Children get this block, not parent, as their parent, so Mark can climb from any leaf to the
// root.
void TFormulaParentBlock::SetParent(TFormulaBlock* parent) {
  parent_ = parent;
  for (auto& c : children_) c->SetParent(this);
}

void TFormulaParentBlock::CollectAddresses(std::vector<TAddressFormulaBlock*>& out) {
  for (auto& c : children_) c->CollectAddresses(out);
}

// Appends deep copies and the cached value; it is called on a block that has no children yet. The
// parent links of the copies stay null until SetParent is run on the new tree.
void TFormulaParentBlock::CopyChildren(const TFormulaParentBlock& from) {
  value_ = from.value_;
  children_.reserve(from.children_.size());
  for (const auto& c : from.children_) children_.push_back(c->CloneBlock());
}

// A chain starts with one operand and no operator. Append keeps children_.size() equal to
// ops_.size() + 1.
TFormulaOperationBlock::TFormulaOperationBlock(TIngFormulas* engine, TBlockPtr first) : TFormulaParentBlock(engine) {
  children_.push_back(std::move(first));
}

TFormulaOperationBlock::TFormulaOperationBlock(TIngFormulas* engine, int op, TBlockPtr left, TBlockPtr right)
    : TFormulaOperationBlock(engine, std::move(left)) {
  Append(op, std::move(right));
}

void TFormulaOperationBlock::Append(int op, TBlockPtr operand) {
  ops_.push_back(op);
  children_.push_back(std::move(operand));
}

void TFormulaOperationBlock::ComputeValue(std::string& out) {
  // The chain folds left to right. For "10-3-2" the children are 10, 3 and 2 with minus, minus,
  // which gives (10-3)-2 = 5. Both public constructors supply the first child that this reads.
  out = children_[0]->Value();
  for (size_t i = 0; i < ops_.size(); ++i) out = ApplyOperator(ops_[i], out, children_[i + 1]->Value());
}

TBlockPtr TFormulaOperationBlock::CloneBlock() const {
  // The private constructor creates no first child, so CopyChildren supplies all of them.
  std::unique_ptr<TFormulaOperationBlock> b(new TFormulaOperationBlock(engine_));
  b->ops_ = ops_;
  b->CopyChildren(*this);
  return b;
}

TFormulaFunctionBlock::TFormulaFunctionBlock(TIngFormulas* engine, std::string name, std::vector<TBlockPtr> args)
    : TFormulaParentBlock(engine), name_(std::move(name)) {
  children_ = std::move(args);
}

// Each TFormulaArg refers to a child's cached value and list. The vector is valid only while the
// children are unchanged, so it is built and consumed within one ComputeValue.
std::vector<TFormulaArg> TFormulaFunctionBlock::Args() const {
  std::vector<TFormulaArg> args;
  args.reserve(children_.size());
  for (const auto& c : children_) args.push_back({c->Value(), c->ValueList()});
  return args;
}

void TFormulaFunctionBlock::ComputeValue(std::string& out) {
  // The function is looked up by name on every computation. An unknown name makes "#N/A func" the
  // value instead of failing.
  const TFormulaFunction* fn = engine_->FindFunction(name_);
  out = fn ? (*fn)(Args()) : "#N/A func";
}

TBlockPtr TFormulaFunctionBlock::CloneBlock() const {
  // The block is built with no arguments, and CopyChildren then adds copies of this block's
  // subtrees and its value.
  auto b = std::make_unique<TFormulaFunctionBlock>(engine_, name_, std::vector<TBlockPtr>{});
  b->CopyChildren(*this);
  return b;
}

TFormulaMethodBlock::TFormulaMethodBlock(TIngFormulas* engine, std::string object, std::string method,
                                         std::vector<TBlockPtr> args)
    : TFormulaFunctionBlock(engine, std::move(method), std::move(args)), object_(std::move(object)) {}

void TFormulaMethodBlock::ComputeValue(std::string& out) {
  // Works like the function block, but the lookup uses both the object and the method name.
  const TFormulaFunction* fn = engine_->FindMethod(object_, name_);
  out = fn ? (*fn)(Args()) : "#N/A method";
}

TBlockPtr TFormulaMethodBlock::CloneBlock() const {
  auto b = std::make_unique<TFormulaMethodBlock>(engine_, object_, name_, std::vector<TBlockPtr>{});
  b->CopyChildren(*this);
  return b;
}

}  // namespace vexa
