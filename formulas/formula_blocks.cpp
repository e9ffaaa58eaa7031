#include "formulas/formula_blocks.h"

#include <algorithm>

#include "formulas/IngFormulas.h"
#include "formulas/formula_values.h"

namespace vexa {

bool TFormulaCoord::IsRelative() const {
  auto anchored = [](const TRangeList& list) {
    return std::any_of(list.begin(), list.end(), [](const TRange& r) { return r.Anchor >= 0; });
  };
  return CloneFollows || !OwnParamName.empty() || anchored(Lines) || anchored(Cols);
}

bool TFormulaCoord::LinesContain(int line) const {
  if (!Templates.empty()) return line >= 1;
  return std::any_of(Lines.begin(), Lines.end(), [line](const TRange& r) { return line >= r.From && line <= r.To; });
}

bool TFormulaCoord::ColsContain(int col) const {
  return std::any_of(Cols.begin(), Cols.end(), [col](const TRange& r) { return col >= r.From && col <= r.To; });
}

bool TFormulaCoord::TemplatesTestCol(int col) const {
  for (const auto& group : Templates) {
    for (const auto& item : group) {
      if (item.Col == col) return true;
    }
  }
  return false;
}

void TFormulaBlock::Recalc(bool deep) {
  if (deep) RecalcChildren();
  std::string v;
  ComputeValue(v);
  if (v != value_) ValueChanged(std::move(v), deep);
}

void TFormulaBlock::ValueChanged(std::string value, bool deep) {
  value_ = std::move(value);
  if (!deep && parent_) parent_->Recalc(false);
}

TFormulaRootBlock* TFormulaBlock::Root() {
  TFormulaBlock* b = this;
  while (b->parent_) b = b->parent_;
  return dynamic_cast<TFormulaRootBlock*>(b);
}

TConstFormulaBlock::TConstFormulaBlock(TIngFormulas* engine, std::string literal) : TFormulaBlock(engine) {
  value_ = std::move(literal);
}

TBlockPtr TConstFormulaBlock::CloneBlock() const { return std::make_unique<TConstFormulaBlock>(engine_, value_); }

TFormulaNameBlock::TFormulaNameBlock(TIngFormulas* engine, std::string name)
    : TFormulaBlock(engine), name_(std::move(name)) {}

void TFormulaNameBlock::ComputeValue(std::string& out) { out = engine_->NamedValue(name_); }

TBlockPtr TFormulaNameBlock::CloneBlock() const {
  auto b = std::make_unique<TFormulaNameBlock>(engine_, name_);
  b->value_ = value_;
  return b;
}

void TFormulaParentBlock::RecalcChildren() {
  for (auto& c : children_) c->Recalc(true);
}

void TFormulaParentBlock::CollectSources(std::vector<std::string>& list) const {
  for (const auto& c : children_) c->CollectSources(list);
}

void TFormulaParentBlock::Rebind(const TRebind& to) {
  for (auto& c : children_) c->Rebind(to);
}

void TFormulaParentBlock::SetParent(TFormulaBlock* parent) {
  parent_ = parent;
  for (auto& c : children_) c->SetParent(this);
}

void TFormulaParentBlock::CollectAddresses(std::vector<TAddressFormulaBlock*>& out) {
  for (auto& c : children_) c->CollectAddresses(out);
}

void TFormulaParentBlock::CopyChildren(const TFormulaParentBlock& from) {
  value_ = from.value_;
  children_.reserve(from.children_.size());
  for (const auto& c : from.children_) children_.push_back(c->CloneBlock());
}

TFormulaOperationBlock::TFormulaOperationBlock(TIngFormulas* engine, int op, TBlockPtr left, TBlockPtr right)
    : TFormulaParentBlock(engine), op_(op) {
  children_.push_back(std::move(left));
  children_.push_back(std::move(right));
}

void TFormulaOperationBlock::ComputeValue(std::string& out) {
  out = ApplyOperator(op_, children_[0]->Value(), children_[1]->Value());
}

TBlockPtr TFormulaOperationBlock::CloneBlock() const {
  std::unique_ptr<TFormulaOperationBlock> b(new TFormulaOperationBlock(engine_, op_));
  b->CopyChildren(*this);
  return b;
}

TFormulaFunctionBlock::TFormulaFunctionBlock(TIngFormulas* engine, std::string name, std::vector<TBlockPtr> args)
    : TFormulaParentBlock(engine), name_(std::move(name)) {
  children_ = std::move(args);
}

std::vector<TFormulaArg> TFormulaFunctionBlock::Args() const {
  std::vector<TFormulaArg> args;
  args.reserve(children_.size());
  for (const auto& c : children_) args.push_back({c->Value(), c->ValueList()});
  return args;
}

void TFormulaFunctionBlock::ComputeValue(std::string& out) {
  const TFormulaFunction* fn = engine_->FindFunction(name_);
  out = fn ? (*fn)(Args()) : "#N/A func";
}

TBlockPtr TFormulaFunctionBlock::CloneBlock() const {
  auto b = std::make_unique<TFormulaFunctionBlock>(engine_, name_, std::vector<TBlockPtr>{});
  b->CopyChildren(*this);
  return b;
}

TFormulaMethodBlock::TFormulaMethodBlock(TIngFormulas* engine, std::string object, std::string method,
                                         std::vector<TBlockPtr> args)
    : TFormulaFunctionBlock(engine, std::move(method), std::move(args)), object_(std::move(object)) {}

void TFormulaMethodBlock::ComputeValue(std::string& out) {
  const TFormulaFunction* fn = engine_->FindMethod(object_, name_);
  out = fn ? (*fn)(Args()) : "#N/A method";
}

TBlockPtr TFormulaMethodBlock::CloneBlock() const {
  auto b = std::make_unique<TFormulaMethodBlock>(engine_, object_, name_, std::vector<TBlockPtr>{});
  b->CopyChildren(*this);
  return b;
}

}  // namespace vexa
