#pragma once
// The page engine: turns a list of print tasks into numbered page files on
// disk (page_files.h), prepared by a worker thread while the user interface
// stays live. The preview (preview_unit.h) polls the folder and prints from
// it; WritePagesPdf (pdf_pages.h) makes one PDF of them.
//
// A task names a printable object (resolved by OnMakeTask or the task
// provider) or holds one. Each object tells its logical page size; the
// engine picks portrait (height > width) or landscape, maps that size onto
// the printable area of the sheet, and lets the object draw page after page.
//
// Threads: TFastPrinting belongs to the user-interface thread. MakeTask and
// every IPrintingObject call run on the engine's worker; objects and
// providers must not be used elsewhere while a pass runs (Busy()). Settings
// are taken when a pass starts. Destroying the engine stops a running pass
// and joins the worker: the worker never outlives the engine.

#include <QPicture>
#include <QPoint>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/model/grid_types.h"
#include "printing/pages/page_geometry.h"

class QPainter;

namespace vexa {

// What a run hands the printable object and what the object keeps between
// the pages of one task. A grid prints `PrintRange` (empty: from (1,1) to
// its last used cell) and keeps its place in the other fields.
class TPrintOptions {
 public:
  virtual ~TPrintOptions() = default;
  TGridRect PrintRange{0, 0, 0, 0};
  bool HasRange() const { return PrintRange.left > 0 && PrintRange.top > 0; }
  // The object's state between pages of one task.
  int TopRow = 0, HorzPage = 0, Gap = 0, SliceBottom = 0;
  TGridRect Area{0, 0, 0, 0};
  std::vector<int> HeadingRows;
  int ScannedRow = 0;
};

// What a printable object implements. Logical units are the object's own
// (a grid's pixels); the engine has set the transform and the clip.
class IPrintingObject {
 public:
  virtual ~IPrintingObject() = default;
  // The logical page: portrait when height > width.
  virtual QSize GetPageExtent() = 0;
  // Once per task before its first page. `options` is the run's options
  // object or null; `firstOffset` the logical height already used on the
  // first page by an earlier task. Returns the context handed to the later
  // calls (the object creates its own when given none).
  virtual TPrintOptions* BeginPrint(TPrintOptions* options, int firstOffset) = 0;
  // Draws the next page; `usedHeight` (in: 0) becomes the logical height
  // filled from the page's top, first offset included. False: nothing left
  // (what was drawn is dropped). True with 0 used: nothing fitted, ask again.
  virtual bool PrintPage(int pageNo, QPainter& canvas, TPrintOptions* context, int& usedHeight) = 0;
  // Exactly once after BeginPrint, however the task ended.
  virtual void EndPrint(TPrintOptions* context) = 0;
};

// Turns a task name into a printable object (loading what it names). May
// return null (the task is skipped) and may reset fields of `options`.
// Problems the user should hear of (a data file that is missing) go into
// `messages`; a name that cannot be printed at all throws.
class IPreparePrintTasks {
 public:
  virtual ~IPreparePrintTasks() = default;
  virtual std::shared_ptr<IPrintingObject> MakeTask(const std::string& taskName, TPrintOptions* options,
                                                    std::vector<std::string>& messages) = 0;
};

using TMakeTaskEvent = std::function<std::shared_ptr<IPrintingObject>(const std::string& taskName)>;
using TPageSizeEvent = std::function<void(QSize paperDots)>;
using TProgressEvent = std::function<void(int pageNo)>;
using TPassEndEvent = std::function<void()>;

// The settings a pass runs with.
struct TPageSettings {
  int WidthMM = 210, HeightMM = 297;
  int MarginLeftMM = 20, MarginTopMM = 5, MarginRightMM = 5, MarginBottomMM = 5;
  TPageNumbers PageNumbers = pnNone;
  bool NumberOnFirstPage = false;
  bool MirrowMargins = false;
  int FirstPageNumber = 1;
};

// What the last pass did: pages written and what went wrong, in order.
struct TPassResult {
  int pagesWritten = 0;
  bool finished = false;   // ran to its end (not stopped by a new start)
  bool failed = false;     // ended by an error (see messages)
  std::vector<std::string> messages;
};

struct TPrintTask {
  std::string name;                         // empty for an object task
  std::shared_ptr<IPrintingObject> object;  // the object of an object task
  int startPage = 0;                        // 0: continue the count
  int type = 0;                             // 0, 1 or 2
  bool pageBreak = true;
};

// The worker: one pass per start over the task list, then it waits.
class TFastPages {
 public:
  explicit TFastPages(std::string pagesFolder);
  virtual ~TFastPages();
  TFastPages(const TFastPages&) = delete;
  TFastPages& operator=(const TFastPages&) = delete;

  const std::string& PagesFolder() const { return folder_; }
  TPageSettings Settings;
  bool ShowPreview = false;
  TMakeTaskEvent OnMakeTask;
  TPageSizeEvent OnPageSize;
  TProgressEvent OnProgress;  // kept for callers; the engine never raises it
  // Raised on the worker when a pass ends (run to its end, stopped or
  // failed), after the engine is idle; as it was when the pass started.
  TPassEndEvent OnPassEnd;
  std::shared_ptr<IPreparePrintTasks> TaskProvider;
  std::vector<TPrintTask> Tasks;

  // Cancels a running pass (deletes the marker, waits for the worker),
  // empties the folder, creates the marker and starts a pass. Throws
  // std::runtime_error when the folder cannot be made or written.
  void Start(std::unique_ptr<TPrintOptions> options);
  // Deletes the marker and waits until the worker is idle.
  void Stop();
  bool Busy() const;
  // Waits until the running pass ends; false when `timeoutMs` passed first.
  bool WaitIdle(int timeoutMs = -1) const;
  TPassResult LastResult() const;
  // The page being produced (for tests and progress texts).
  int CurrentPage() const;

 protected:
  // Resolves a named task (OnMakeTask, then the provider, as they were when
  // the pass started); object tasks return their object.
  virtual std::shared_ptr<IPrintingObject> GetTaskObject(const TPrintTask& task, TPrintOptions* options,
                                                         std::vector<std::string>& messages);

 private:
  enum class TaskEnd { GoOn, Stop };
  void Run();
  void Pass();
  TaskEnd RunTask(IPrintingObject& object, const TPrintTask& task);
  bool Cancelled() const;
  std::string PagePath(int pageNo) const;
  void DrawPageNumber(QPainter& p, const TPageGeometry& g, int pageNo) const;
  void AddMessage(const std::string& text);

  const std::string folder_;
  // Taken at each start, read only by the worker during its pass.
  TPageSettings pass_;
  std::vector<TPrintTask> passTasks_;
  TMakeTaskEvent passMakeTask_;
  TPassEndEvent passEnd_;
  std::shared_ptr<IPreparePrintTasks> passProvider_;
  std::unique_ptr<TPrintOptions> options_;
  int paperW_ = 0, paperH_ = 0;
  TDotRect marginDots_;
  int current_ = 1;  // the number printed on the page being produced
  int file_ = 1;     // its page file's number
  // The last page written (see RunTask).
  QPicture lastContent_;
  int lastContentPage_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool running_ = false;  // a pass is under way
  bool go_ = false;       // a start is waiting for the worker
  bool terminate_ = false;
  TPassResult result_;
  std::thread thread_;
};

// The engine as the windows and the printing object use it.
class TFastPrinting;

// The windows a pass may show: the preview and the page dialog. The engine
// itself runs without them (the command line); whoever prints through it on
// screen hands them in (the preview library's PrintingWindows()).
class IPrintingWindows {
 public:
  virtual ~IPrintingWindows() = default;
  virtual void ShowPreview(TFastPrinting& engine) = 0;
  // Closes the preview when it shows `engine`.
  virtual void ClosePreview(TFastPrinting& engine) = 0;
  // True when the user confirmed; `values` then hold the choice.
  virtual bool RunPageDialog(TPageSettings& values) = 0;
};

class TFastPrinting {
 public:
  // `pagesFolder` empty: DefaultPagesFolder().
  explicit TFastPrinting(std::string pagesFolder = {});
  ~TFastPrinting();

  int WidthMM() const { return pages_->Settings.WidthMM; }
  int HeightMM() const { return pages_->Settings.HeightMM; }
  // Setting a paper side raises OnPageSize with the paper in dots.
  void SetWidthMM(int mm);
  void SetHeightMM(int mm);
  TPageSettings& Settings() { return pages_->Settings; }
  const TPageSettings& Settings() const { return pages_->Settings; }
  bool ShowPreview() const { return pages_->ShowPreview; }
  void SetShowPreview(bool on) { pages_->ShowPreview = on; }
  void SetOnMakeTask(TMakeTaskEvent e) { pages_->OnMakeTask = std::move(e); }
  void SetOnPageSize(TPageSizeEvent e) { pages_->OnPageSize = std::move(e); }
  void SetOnProgress(TProgressEvent e) { pages_->OnProgress = std::move(e); }
  void SetOnPassEnd(TPassEndEvent e) { pages_->OnPassEnd = std::move(e); }
  void SetTaskProvider(std::shared_ptr<IPreparePrintTasks> p) { pages_->TaskProvider = std::move(p); }
  const std::shared_ptr<IPreparePrintTasks>& TaskProvider() const { return pages_->TaskProvider; }
  const std::string& PagesFolder() const { return pages_->PagesFolder(); }

  void AddTask(const std::string& taskName, int startPage, int taskType, bool pageBreakBefore);
  void ClearTasks();
  size_t TaskCount() const { return pages_->Tasks.size(); }
  const std::vector<TPrintTask>& Tasks() const { return pages_->Tasks; }
  // Starts a pass over the tasks. `firstPage` has no lasting effect: every
  // pass numbers from the first page number setting. Shows the preview when
  // ShowPreview is on (through the windows handed in).
  void Print(int firstPage = 0, std::unique_ptr<TPrintOptions> options = nullptr);
  // One object task (start page 0, type 0, page break) and a pass.
  void PrintObject(std::shared_ptr<IPrintingObject> object, int firstPage = 0,
                   std::unique_ptr<TPrintOptions> options = nullptr);
  // Runs the page dialog of the windows handed in; when confirmed, stops the pass,
  // stores the values and starts again if there are tasks. True when
  // confirmed.
  bool PageSetup();
  // Applies page-dialog values: stops a running pass, stores them, and
  // restarts when there are tasks.
  void ApplyPageSetup(const TPageSettings& values);

  bool Busy() const { return pages_->Busy(); }
  bool WaitIdle(int timeoutMs = -1) const { return pages_->WaitIdle(timeoutMs); }
  TPassResult LastResult() const { return pages_->LastResult(); }
  void Stop() { pages_->Stop(); }

  // The windows this engine opens (none by default: no preview, and the
  // page dialog is not confirmed). Not owned; must outlive the engine.
  void SetWindows(IPrintingWindows* windows) { windows_ = windows; }
  IPrintingWindows* Windows() const { return windows_; }

 private:
  std::unique_ptr<TFastPages> pages_;
  IPrintingWindows* windows_ = nullptr;
};

}  // namespace vexa
