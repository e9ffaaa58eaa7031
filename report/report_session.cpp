#include "report/report_session.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/utf8.h"
#include "editor/model/grid_guards.h"
#include "editor/reportgrid/rep_data_files.h"
#include "report/report_places.h"
#include "services/address.h"
#include "services/http_stream.h"

namespace vexa {

namespace {

// The content at a URL, or nothing when there is no such file there. A
// server that answers "not found" means no file; any other failure is an
// error, so that a broken connection is never taken for an empty file (a
// save over it would drop the other forms' data).
std::optional<std::string> ReadUrlIfExists(const std::string& address) {
  TStreamPtr input = OpenReadStream(address);
  if (!input) return std::nullopt;
  try {
    return input->ReadAll();
  } catch (const EHttpStatusError& e) {
    if (e.Status() == 404 || e.Status() == 410) return std::nullopt;
    throw;
  }
}

// Reads the data file at `address` into `grid`; a file that is not there
// adds nothing. `identity`, when given, gets what the file was, taken
// before it is read: a change made during the read shows as a change later,
// never the other way round.
void ReadDataFile(TFastRepGrid& grid, const std::string& address, bool reverse, TDataFileIdentity* identity) {
  if (!IsUrl(address)) {
    if (identity) *identity = TDataFileIdentity::OfLocalFile(address);
    grid.LoadDataFile(address, reverse);
    return;
  }
  std::optional<std::string> bytes = ReadUrlIfExists(address);
  if (identity) *identity = TDataFileIdentity::OfContent(bytes);
  if (!bytes) return;
  TStringStream content(std::move(*bytes));
  grid.LoadData(content, reverse);
}

// The data files `given` names, or "FORM.vrk" for each form of `grid`'s
// template when it names none.
std::vector<std::string> DataNamesOrForms(const TFastRepGrid& grid, std::vector<std::string> given) {
  std::erase(given, std::string());
  if (given.empty()) grid.FormFileNames("", ".vrk", given);
  return given;
}

void ApplyConditionsTo(TFastRepGrid& grid, const std::vector<std::string>& conditions) {
  grid.Conditions.Clear();
  for (const std::string& c : conditions) grid.Conditions.Add(c);
}

}  // namespace

TReportSession::TReportSession(IPageWindows* pages) : pages_(pages) {
  grid_.SetUndoLogEnabled(true);
  grid_.XMLHeaders = {"<root>"};
  grid_.XMLFooters = {"</root>"};
  grid_.SetPartNames({"form=Форма №"});
  grid_.DefaultPeriod = "21.04.2016";
  grid_.SetWorkMode(wmWork);
  grid_.OnDataChange = [this](TFastRepGrid&) { DataChanged(); };
  grid_.OnValueSet = [this](TFastRepGrid&, TFastRepRange& cell) { valueFollowed_ = live_.ValueSet(cell); };
  grid_.OnLoadDictionary = [this](TFastRepGrid&, const std::string& name) { return LoadDictionary(name); };
}

TReportSession::~TReportSession() {
  // The registry forgets the scripts' dictionaries before they go.
  registrations_.clear();
}

// ---- places

std::vector<std::string> TReportSession::DataFileNames() const { return DataNamesOrForms(grid_, DataFiles); }

std::string TReportSession::DataAddress(const std::string& name) const {
  if (DataPlace.empty()) return name;
  const char last = DataPlace.back();
  return (last == '/' || last == '\\') ? DataPlace + name : DataPlace + "/" + name;
}

std::string TReportSession::SaveTarget() const {
  const std::vector<std::string> names = DataFileNames();
  return names.empty() ? std::string() : DataAddress(names.back());
}

// ---- dictionaries

std::unique_ptr<IDictionary> TReportSession::LoadDictionary(const std::string& name) const {
  return MakeDictionary(DictionarySourceFor(name, TemplatePlace), TemplatePlace, pages_);
}

void TReportSession::RegisterDictionary(const std::string& id, const TDictionarySource& source,
                                        const std::string& place) {
  std::unique_ptr<IDictionary> dict = MakeDictionary(source, place, pages_);
  if (!dict) throw std::runtime_error("Не удалось создать справочник " + id);
  auto reg = std::make_unique<TDictionaryRegistration>(dict.get());
  reg->SetId(id);
  ownDicts_.push_back(std::move(dict));
  registrations_.push_back(std::move(reg));
}

// ---- opening

std::string TReportSession::ReadTemplate() const {
  TStreamPtr input = OpenReadStreamOrThrow(TemplateAddress(TemplatePlace, TemplateName));
  return input->ReadAll();
}

void TReportSession::BeginOpen(bool edit, const std::string& cloneFilter) {
  editing_ = edit;
  cloneFilter_ = cloneFilter;
}

void TReportSession::LoadTemplate(TStream& text) {
  // The header and footer the object set stay for the new form.
  const std::vector<std::string> headers = grid_.XMLHeaders, footers = grid_.XMLFooters;
  grid_.SetWorkMode(wmDesign);
  grid_.ClearReport();
  grid_.XMLHeaders = headers;
  grid_.XMLFooters = footers;
  dataLoaded_ = false;
  templateLoaded_ = false;
  opened_ = false;
  formulaErrorsShown_ = false;
  live_.Stop();
  grid_.FormulasComputed = false;
  templateText_ = text.ReadAll();
  TStringStream kept(templateText_);
  grid_.LoadWholeTemplate(kept);
  grid_.SetWorkMode(wmWork);
  ApplyConditionsTo(grid_, Conditions);
  templateLoaded_ = true;
}

void TReportSession::LoadData() {
  if (dataLoaded_) {
    TUndoSuspension quiet(grid_);
    grid_.ClearData("*", "*", "*", 0);
    ClearComputedMarks(grid_);
  }
  ApplyConditionsTo(grid_, Conditions);
  Progress("Загрузка справочников");
  grid_.LoadDictionaries();
  grid_.SetCloneFilter(cloneFilter_);
  Progress("Загрузка данных, Подождите");
  try {
    LoadDataFiles();
  } catch (const std::exception& e) {
    if (OnReadError) OnReadError(e.what());
    throw;
  }
  grid_.SetCloneFilter(cloneFilter_);
  dataLoaded_ = true;
  // What the grid holds now is what the files hold: nothing is unsaved,
  // except a new clone that has not been saved yet.
  floor_ = grid_.UndoPosition();
  SetState(newClone_);
  if (opened_) RestartLive(false);
  Progress("Данные загружены");
}

void TReportSession::LoadDataFiles() {
  readFiles_.clear();
  for (const std::string& name : DataFileNames()) {
    const std::string address = DataAddress(name);
    ReadDataFile(grid_, address, Reverse, &readFiles_[address]);
  }
}

void TReportSession::EndOpen(const std::string& formId) {
  saveFormId_ = !formId.empty() ? formId : grid_.DefaultForm();
  grid_.ReadOnly = !editing_;
  newClone_ = editing_ && !cloneFilter_.empty() && !grid_.HasData(true);
  SetState(newClone_);
  opened_ = true;
  RestartLive(false);
}

std::unique_ptr<TFastRepGrid> TReportSession::ReadOtherReport(const std::string& templateFile,
                                                              const std::string& dataFiles) const {
  TStreamPtr input = OpenReadStreamOrThrow(TemplateAddress(TemplatePlace, templateFile));
  TStringStream text(input->ReadAll());
  auto grid = std::make_unique<TFastRepGrid>();
  grid->XMLHeaders = grid_.XMLHeaders;
  grid->DefaultPeriod = grid_.DefaultPeriod;
  grid->OnLoadDictionary = grid_.OnLoadDictionary;
  grid->LoadWholeTemplate(text);
  grid->SetWorkMode(wmWork);
  ApplyConditionsTo(*grid, Conditions);
  grid->LoadDictionaries();
  std::vector<std::string> given;
  for (std::string_view name : SplitView(dataFiles, ',')) given.emplace_back(name);
  for (const std::string& name : DataNamesOrForms(*grid, std::move(given))) {
    ReadDataFile(*grid, DataAddress(name), Reverse, nullptr);
  }
  return grid;
}

// ---- modified state

void TReportSession::DataChanged() {
  // One value set and followed by the live formulas; anything else moved or
  // replaced values the formulas read.
  if (!std::exchange(valueFollowed_, false) && live_.Running()) RestartLive(true);
  SetState(grid_.UndoPosition() > floor_ || newClone_);
}

void TReportSession::SetModified(bool modified) {
  if (!modified) {
    newClone_ = false;
    floor_ = grid_.UndoPosition();
  } else if (live_.Running()) {
    RestartLive(true);  // a sort: lines moved
  }
  SetState(modified);
}

// ---- a cell by its data coordinates

TGridCell TReportSession::FindDataCell(const TDataCell& where) const {
  if (!templateLoaded_) return {0, 0};
  TGridCell line{0, 0}, clone{0, 0};
  for (int r = 1; r <= grid_.MaxRow(); ++r) {
    const TFastRepRow& row = grid_.RepRow(r);
    if ((!where.form.empty() && !SameText(row.form, where.form)) || !SameText(row.cloneset, where.cloneset) ||
        (!where.cloneset.empty() && row.clone_no != where.clone) || !grid_.IsRowShown(r))
      continue;
    const bool params = row.type == rtCloneParams;
    const bool table = params || where.table.empty() || SameText(row.table, where.table);
    for (TFastRange* range : grid_.RangesAnchoredIn(r, r)) {
      const auto* c = dynamic_cast<const TFastRepRange*>(range);
      if (!c || !c->IsValueCell()) continue;
      const TGridCell at{c->rect.left, c->rect.top};
      if (clone.row == 0) clone = at;
      if (params || !table || grid_.CellLine(*c) != where.line) continue;
      if (c->col_id == where.col) return at;
      if (line.row == 0) line = at;
    }
  }
  return line.row != 0 ? line : clone;
}

// ---- live formulas

void TReportSession::SetLiveFormulas(bool on) {
  if (on == liveOn_) return;
  liveOn_ = on;
  RestartLive(true);
  if (on && live_.Running() && live_.LastChanged() > 0) SetState(true);
}

void TReportSession::RestartLive(bool calculate) {
  valueFollowed_ = false;
  if (!liveOn_ || !opened_ || !editing_ || !templateLoaded_ || !dataLoaded_ || !cloneFilter_.empty()) {
    live_.Stop();
  } else {
    // Another form's file that cannot be read counts as none, as in the
    // batch calculation.
    const auto readForm = [this](const std::string& form) -> TStreamPtr {
      try {
        const std::string address = DataAddress(form + ".vrk");
        if (!IsUrl(address)) return OpenReadStream(address);
        std::optional<std::string> bytes = ReadUrlIfExists(address);
        return bytes ? std::make_unique<TStringStream>(std::move(*bytes)) : nullptr;
      } catch (const std::exception&) {
        return nullptr;
      }
    };
    // A formula the template gets wrong is told once per template read,
    // not at every row operation.
    live_.Start(TemplateName, templateText_, readForm, Reverse, calculate, !formulaErrorsShown_);
    formulaErrorsShown_ = true;
  }
  grid_.FormulasComputed = live_.Running();
}

void TReportSession::SetState(bool modified) {
  modified_ = modified && editing_;
  if (OnStateChanged) OnStateChanged();
}

void TReportSession::Progress(const std::string& text) {
  if (OnProgress) OnProgress(text);
}

// ---- saving

TReportSession::TSaveResult TReportSession::Save(const TAskChangedFile& ask) {
  const std::string target = SaveTarget();
  if (target.empty()) throw std::runtime_error("Не задано имя файла данных");
  const auto known = readFiles_.find(target);
  // What decides whether the file may be written over: nothing known (no
  // such file was read) counts as a missing file.
  const TDataFileIdentity before = known != readFiles_.end() ? known->second : TDataFileIdentity{};
  // A URL: the file's other forms stay, as the grid keeps what it does not
  // show when it is given the old content; that old content also tells
  // whether someone else wrote the file since.
  std::optional<std::string> old;
  bool changedOnDisk = false;
  if (IsUrl(target)) {
    old = ReadUrlIfExists(target);
    changedOnDisk = !TDataFileIdentity::OfContent(old).SameContent(before);
  } else {
    changedOnDisk = LocalFileChanged(target, before);
  }
  if (changedOnDisk) {
    if (!ask) return TSaveResult::Skipped;
    switch (ask(target)) {
      case TChangedFileAnswer::ReadAgain: LoadData(); return TSaveResult::Reloaded;
      case TChangedFileAnswer::Cancel: return TSaveResult::Cancelled;
      case TChangedFileAnswer::WriteOver: break;
    }
  }
  if (IsUrl(target)) {
    WriteUrl(target, std::move(old));
  } else {
    WriteLocal(target);
  }
  SetModified(false);
  ClearComputedMarks(grid_);
  return TSaveResult::Written;
}

void TReportSession::WriteLocal(const std::string& target) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  std::string written;
  SaveRepDataFile(target, [&](TStream* existing) {
    written = grid_.SaveData(existing, saveFormId_, Reverse);
    return written;
  });
  TDataFileIdentity now = TDataFileIdentity::OfContent(written);
  now.mtimeNs = TDataFileIdentity::OfLocalFile(target).mtimeNs;
  readFiles_[target] = now;
}

void TReportSession::WriteUrl(const std::string& target, std::optional<std::string> old) {
  std::unique_ptr<TStringStream> existing;
  if (old) existing = std::make_unique<TStringStream>(std::move(*old));
  const std::string written = grid_.SaveData(existing.get(), {}, Reverse);
  TStreamPtr output = OpenWriteStreamOrThrow(target);
  output->WriteString(written);
  output->Finish();
  readFiles_[target] = TDataFileIdentity::OfContent(written);
}

// ---- data files changed by another program

TReportSession::TDiskCheck TReportSession::CheckDataFilesOnDisk(bool editing) {
  if (!dataLoaded_) return TDiskCheck::Unchanged;
  bool changed = false;
  for (const auto& [address, identity] : readFiles_) {
    if (!IsUrl(address) && LocalFileChanged(address, identity)) changed = true;
  }
  if (!changed) return TDiskCheck::Unchanged;
  if (modified_ || editing) return TDiskCheck::BothChanged;
  LoadData();
  return TDiskCheck::ReadAgain;
}

std::vector<std::string> TReportSession::WatchedPaths() const {
  std::vector<std::string> paths;
  const auto add = [&paths](const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  };
  for (const auto& [address, identity] : readFiles_) {
    if (IsUrl(address)) continue;
    add(address);
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(address, ec).parent_path();
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec) && folder != folder.root_path()) {
      folder = folder.parent_path();
    }
    add(folder.string());
  }
  return paths;
}

}  // namespace vexa
