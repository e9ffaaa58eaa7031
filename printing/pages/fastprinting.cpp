#include "printing/pages/fastprinting.h"

#include <unistd.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPicture>
#include <QTransform>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "base/fs_util.h"
#include "printing/pages/page_files.h"

namespace vexa {


namespace {

// A pass gives up on an object that fits nothing on this many fresh pages in
// a row, instead of asking it for ever.
constexpr int kMaxEmptyPages = 3;
// The page number's font: 128 dots high, about 8 points on paper.
constexpr int kNumberFontPixels = 128;

// Calls EndPrint exactly once after BeginPrint, whatever ends the task.
class TEndPrintGuard {
 public:
  explicit TEndPrintGuard(IPrintingObject& object) : object_(object) {}
  ~TEndPrintGuard() {
    if (!begun_) return;
    try {
      object_.EndPrint(context_);
    } catch (...) {
      // the task's own error (if any) is the one to report
    }
  }
  void Begun(TPrintOptions* context) {
    begun_ = true;
    context_ = context;
  }
  bool IsBegun() const { return begun_; }
  TPrintOptions* Context() const { return context_; }

 private:
  IPrintingObject& object_;
  bool begun_ = false;
  TPrintOptions* context_ = nullptr;
};

}  // namespace

// ---- TFastPages

TFastPages::TFastPages(std::string pagesFolder) : folder_(std::move(pagesFolder)) {
  thread_ = std::thread([this] { Run(); });
}

TFastPages::~TFastPages() {
  {
    std::lock_guard lock(mutex_);
    terminate_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string TFastPages::PagePath(int pageNo) const { return folder_ + "/" + PageFileName(pageNo); }

bool TFastPages::Cancelled() const {
  {
    std::lock_guard lock(mutex_);
    if (terminate_) return true;
  }
  return !FileExists(folder_ + "/" + kBusyMarker);
}

void TFastPages::AddMessage(const std::string& text) {
  std::lock_guard lock(mutex_);
  result_.messages.push_back(text);
}

void TFastPages::Stop() {
  ::unlink((folder_ + "/" + kBusyMarker).c_str());
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return !running_ && !go_; });
}

bool TFastPages::Busy() const {
  std::lock_guard lock(mutex_);
  return running_ || go_;
}

bool TFastPages::WaitIdle(int timeoutMs) const {
  std::unique_lock lock(mutex_);
  auto idle = [this] { return !running_ && !go_; };
  if (timeoutMs < 0) {
    cv_.wait(lock, idle);
    return true;
  }
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

TPassResult TFastPages::LastResult() const {
  std::lock_guard lock(mutex_);
  return result_;
}

int TFastPages::CurrentPage() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void TFastPages::Start(std::unique_ptr<TPrintOptions> options) {
  Stop();
  // The worker is idle: the folder, the settings and the options are ours.
  DeleteTree(folder_);  // a folder that cannot be removed is reused
  if (!MakeDirs(folder_) || !DirectoryExists(folder_))
    throw std::runtime_error("Не удалось создать папку страниц " + folder_);
  const std::string marker = folder_ + "/" + kBusyMarker;
  if (!WriteFileSafely(marker, std::string_view("busy", 4)))
    throw std::runtime_error("Нет доступа на запись в папку страниц " + folder_);
  pass_ = Settings;
  passTasks_ = Tasks;
  passMakeTask_ = OnMakeTask;
  passProvider_ = TaskProvider;
  passEnd_ = OnPassEnd;
  options_ = std::move(options);
  paperW_ = MMToDots(pass_.WidthMM);
  paperH_ = MMToDots(pass_.HeightMM);
  marginDots_ = {MMToDots(pass_.MarginLeftMM), MMToDots(pass_.MarginTopMM), MMToDots(pass_.MarginRightMM),
                 MMToDots(pass_.MarginBottomMM)};
  {
    std::lock_guard lock(mutex_);
    result_ = TPassResult();
    lastContentPage_ = 0;
    current_ = file_ = pass_.FirstPageNumber;
    go_ = true;
  }
  cv_.notify_all();
}

void TFastPages::Run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return go_ || terminate_; });
      if (terminate_) return;
      go_ = false;
      running_ = true;
    }
    try {
      Pass();
    } catch (const std::exception& e) {
      // Pass() catches what its tasks throw; this is the last resort so that
      // the worker stays able to run later passes.
      AddMessage(e.what());
    }
    ::unlink((folder_ + "/" + kBusyMarker).c_str());
    options_.reset();
    const TPassEndEvent ended = passEnd_;
    {
      std::lock_guard lock(mutex_);
      running_ = false;
    }
    cv_.notify_all();
    if (ended) ended();
  }
}

std::shared_ptr<IPrintingObject> TFastPages::GetTaskObject(const TPrintTask& task, TPrintOptions* options,
                                                           std::vector<std::string>& messages) {
  if (task.name.empty()) return task.object;
  std::shared_ptr<IPrintingObject> object;
  if (passMakeTask_) object = passMakeTask_(task.name);
  if (!object && passProvider_) object = passProvider_->MakeTask(task.name, options, messages);
  return object;
}

void TFastPages::Pass() {
  {
    std::lock_guard lock(mutex_);
    current_ = file_ = pass_.FirstPageNumber;
  }
  bool stopped = false;
  for (const TPrintTask& task : passTasks_) {
    if (task.startPage != 0) {
      std::lock_guard lock(mutex_);
      current_ = task.startPage;
    }
    if (Cancelled()) {
      stopped = true;
      break;
    }
    std::shared_ptr<IPrintingObject> object;
    std::vector<std::string> notes;
    try {
      object = GetTaskObject(task, options_.get(), notes);
    } catch (const std::exception& e) {
      notes.push_back("Задание \"" + task.name + "\" пропущено: " + e.what());
    }
    for (const std::string& n : notes) AddMessage(n);
    if (!object) continue;
    try {
      if (RunTask(*object, task) == TaskEnd::Stop) {
        stopped = true;
        break;
      }
    } catch (const std::exception& e) {
      AddMessage(e.what());
      std::lock_guard lock(mutex_);
      result_.failed = true;
      stopped = true;
      break;
    }
  }
  std::lock_guard lock(mutex_);
  result_.finished = !stopped;
}

TFastPages::TaskEnd TFastPages::RunTask(IPrintingObject& object, const TPrintTask& task) {
  const QSize ext = object.GetPageExtent();
  if (ext.width() <= 0 || ext.height() <= 0) {
    AddMessage("Задание \"" + task.name + "\" пропущено: пустой размер страницы");
    return TaskEnd::GoOn;
  }
  const bool landscape = !(ext.height() > ext.width());
  // `current` is the number printed on the page, `file` the page file's:
  // they move together, but a task's start page renumbers only the former,
  // so a restarted numbering never overwrites the pages before it.
  int current, file;
  {
    std::lock_guard lock(mutex_);
    current = current_;
    file = file_;
  }
  auto step = [this, &current, &file](int delta) {
    current += delta;
    file += delta;
    std::lock_guard lock(mutex_);
    current_ = current;
    file_ = file;
  };
  bool newPage = task.pageBreak;
  if (ReadPageTrailer(PagePath(file - 1)).taskType == 1) newPage = false;
  if (task.type == 2) newPage = false;

  TEndPrintGuard guard(object);
  int emptyPages = 0;
  for (;;) {
    if (Cancelled()) return TaskEnd::Stop;
    int offset = 0;
    bool continuing = false;
    QPicture previous;
    if (!newPage) {
      newPage = true;
      // Only a page of this pass can be continued; at the pass's first page
      // there is none, and the task starts a page of its own.
      const std::string prevPath = PagePath(file - 1);
      if (file > 1 && FileExists(prevPath)) {
        step(-1);
        const TPageTrailer prev = ReadPageTrailer(prevPath);
        if (prev.taskType != 0 && task.type != 0) {
          ::unlink(prevPath.c_str());
          return TaskEnd::GoOn;
        }
        offset = prev.usedHeight;
        // The last page written is still at hand; the file is the fallback.
        if (lastContentPage_ == file) {
          previous = lastContent_;
          continuing = true;
        } else {
          continuing = LoadPagePicture(prevPath, previous);
        }
        if (!continuing) offset = 0;  // not a page after all: start a fresh one on it
      }
    }
    const TPageGeometry g = ComputePageGeometry(paperW_, paperH_, marginDots_, landscape, pass_.MirrowMargins,
                                                pass_.PageNumbers, current);
    const int PW = g.PrintableWidth(), PH = g.PrintableHeight();
    if (PW <= 0 || PH <= 0) throw std::runtime_error("Поля не оставляют места на странице");
    const int L = g.margins.left, T = g.margins.top;

    QPicture picture;
    picture.setBoundingRect(QRect(0, 0, g.width, g.height));
    QPainter p(&picture);
    // The number comes first in the page's picture: a continued page plays
    // the old picture under a clip of the printable area, which keeps the
    // old number out (a picture's own clips replace the player's, so a
    // number drawn after the content would escape it).
    if (pass_.PageNumbers != pnNone && (current > 1 || pass_.NumberOnFirstPage)) DrawPageNumber(p, g, current);
    if (continuing) {
      // What the page holds already stays; when it fills more than 85% of
      // the page it is squeezed upwards so that the new content has room.
      if (PH * 0.85 < offset) {
        const double sy = (PH * 0.85) / offset;
        p.setTransform(QTransform(1, 0, 0, sy, 0, (1 - sy) * T));
        offset = MulDiv(PH, 85, 100);
      }
      p.setClipRect(QRect(L, T, PW, PH));
      p.drawPicture(0, 0, previous);
      p.setClipping(false);
      p.resetTransform();
    }
    p.save();
    // The clip ends at the printable area's bottom: nothing of the object
    // reaches the margin or the page-number band.
    p.setClipRect(QRect(L, T + offset, PW, PH - offset));
    p.setTransform(QTransform(double(PW) / ext.width(), 0, 0, double(PH) / ext.height(), L, T));
    if (!guard.IsBegun()) guard.Begun(object.BeginPrint(options_.get(), MulDiv(offset, ext.height(), PH)));
    int used = 0;
    const bool more = object.PrintPage(current, p, guard.Context(), used);
    p.restore();
    if (!more) {
      p.end();
      // The continued page stays as it was and keeps its number.
      if (continuing) step(1);
      return TaskEnd::GoOn;
    }
    if (used <= 0) {
      p.end();
      if (continuing) {
        step(1);
      } else if (++emptyPages >= kMaxEmptyPages) {
        throw std::runtime_error("Содержимое задания \"" + task.name + "\" не помещается на страницу");
      }
      continue;
    }
    emptyPages = 0;
    p.end();
    lastContent_ = picture;
    lastContentPage_ = file;
    WritePageFile(PagePath(file), picture, {task.type, MulDiv(used, PH, ext.height())});
    {
      std::lock_guard lock(mutex_);
      ++result_.pagesWritten;
    }
    step(1);
  }
}

void TFastPages::DrawPageNumber(QPainter& p, const TPageGeometry& g, int pageNo) const {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(kNumberFontPixels);
  p.save();
  p.setFont(font);
  p.setPen(Qt::black);
  const QString text = QString::number(pageNo);
  const QFontMetrics fm(font, p.device());
  const int tw = fm.horizontalAdvance(text), th = fm.height();
  const TNumberPlace place = PageNumberPlace(g, pass_.PageNumbers, tw, th);
  if (place.rotation == 90) {
    p.translate(place.x + th, place.y);
    p.rotate(90);
  } else if (place.rotation == -90) {
    p.translate(place.x, place.y + tw);
    p.rotate(-90);
  } else {
    p.translate(place.x, place.y);
  }
  p.drawText(QRect(0, 0, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
  p.restore();
}

// ---- TFastPrinting

TFastPrinting::TFastPrinting(std::string pagesFolder)
    : pages_(std::make_unique<TFastPages>(pagesFolder.empty() ? DefaultPagesFolder() : std::move(pagesFolder))) {}

TFastPrinting::~TFastPrinting() {
  pages_.reset();  // stops a pass and joins the worker
  // Whether or not it shows previews now, a preview of this engine goes.
  if (windows_) windows_->ClosePreview(*this);
}

void TFastPrinting::SetWidthMM(int mm) {
  pages_->Settings.WidthMM = mm;
  if (pages_->OnPageSize) pages_->OnPageSize(QSize(MMToDots(mm), MMToDots(pages_->Settings.HeightMM)));
}

void TFastPrinting::SetHeightMM(int mm) {
  pages_->Settings.HeightMM = mm;
  if (pages_->OnPageSize) pages_->OnPageSize(QSize(MMToDots(pages_->Settings.WidthMM), MMToDots(mm)));
}

void TFastPrinting::AddTask(const std::string& taskName, int startPage, int taskType, bool pageBreakBefore) {
  TPrintTask t;
  t.name = taskName;
  t.startPage = startPage;
  t.type = taskType;
  t.pageBreak = pageBreakBefore;
  pages_->Tasks.push_back(std::move(t));
}

void TFastPrinting::ClearTasks() { pages_->Tasks.clear(); }

void TFastPrinting::Print(int /*firstPage*/, std::unique_ptr<TPrintOptions> options) {
  pages_->Start(std::move(options));
  if (pages_->ShowPreview && windows_) windows_->ShowPreview(*this);
}

void TFastPrinting::PrintObject(std::shared_ptr<IPrintingObject> object, int firstPage,
                                std::unique_ptr<TPrintOptions> options) {
  pages_->Stop();
  ClearTasks();
  TPrintTask t;
  t.object = std::move(object);
  pages_->Tasks.push_back(std::move(t));
  Print(firstPage, std::move(options));
}

bool TFastPrinting::PageSetup() {
  if (!windows_) return false;
  TPageSettings values = pages_->Settings;
  if (!windows_->RunPageDialog(values)) return false;
  ApplyPageSetup(values);
  return true;
}

void TFastPrinting::ApplyPageSetup(const TPageSettings& values) {
  pages_->Stop();
  TPageSettings& s = pages_->Settings;
  s.MarginLeftMM = values.MarginLeftMM;
  s.MarginTopMM = values.MarginTopMM;
  s.MarginRightMM = values.MarginRightMM;
  s.MarginBottomMM = values.MarginBottomMM;
  s.MirrowMargins = values.MirrowMargins;
  s.PageNumbers = values.PageNumbers;
  s.FirstPageNumber = values.FirstPageNumber;
  s.NumberOnFirstPage = values.NumberOnFirstPage;
  if (!pages_->Tasks.empty()) Print(0);
}

}  // namespace vexa
