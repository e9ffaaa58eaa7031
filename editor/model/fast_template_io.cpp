// TFastGrid's entries for loading and saving templates.
#include "base/fs_util.h"
#include "base/xml_writer.h"
#include "editor/model/fast_template.h"
#include "editor/model/grid_guards.h"

namespace vexa {

namespace {

// Loads never record, and paint and paginate once at the end, also when the
// document turns out to be malformed halfway.
template <typename Read>
void GuardedLoad(TFastGrid& grid, TGridCell target, unsigned options, Read read) {
  // Recording is back on by the time the repaint handler runs.
  TUpdateGuard update(grid);
  TUndoSuspension quiet(grid);
  auto reader = grid.NewTemplateReader(target, options);
  try {
    read(*reader);
  } catch (const TFastTemplateReader::StopReading&) {
  }
}

}  // namespace

void TFastGrid::LoadTemplate(TStream& input, TGridCell target, unsigned options) {
  GuardedLoad(*this, target, options, [&](IXmlEventHandler& h) { ReadXml(input, h, XmlErrors::Throw); });
}

void TFastGrid::LoadTemplateText(std::string_view xml, TGridCell target, unsigned options) {
  GuardedLoad(*this, target, options, [&](IXmlEventHandler& h) { ReadXmlString(xml, h, XmlErrors::Throw); });
}

void TFastGrid::LoadWholeTemplate(TStream& input) {
  Clear();
  SetSize(1, 1);
  LoadTemplate(input, {0, 0}, loAll);
}

void TFastGrid::LoadWholeTemplateFile(const std::string& path) {
  TFileStream f(path, FileMode::Read);
  LoadWholeTemplate(f);
}

TGridRect TFastGrid::TemplateRegion(std::string_view xml, TGridCell target) {
  auto reader = NewTemplateReader(target, 0);
  try {
    ReadXmlString(xml, *reader, XmlErrors::Throw);
  } catch (const TFastTemplateReader::StopReading&) {
  }
  return reader->Region();
}

std::string TFastGrid::TemplateText(const TGridRect& rect, bool snapshot) const {
  std::string utf8;
  WriteTemplate(*this, rect, snapshot, utf8);
  return EncodeXmlCp1251(utf8);
}

void TFastGrid::SaveTemplate(TStream& output, const TGridRect& rect, bool snapshot) const {
  output.WriteString(TemplateText(rect, snapshot));
}

void TFastGrid::SaveTemplateFile(const std::string& path) const {
  if (!WriteFileSafely(path, TemplateText(WholeGrid(), false)))
    throw EStreamError("Не удалось сохранить файл " + path);
}

void TFastGrid::LoadSnapshot(const std::string& xml) { LoadTemplateText(xml, {-1, -1}, loAll); }

}  // namespace vexa
