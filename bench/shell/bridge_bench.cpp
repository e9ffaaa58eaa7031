// Round trip of a call from a page to the program: the median of 1,000
// sequential awaited calls of the page's external object, against a bare
// web-channel call (a method returning an integer, awaited through a
// Promise) measured in the same run. Goal: no more than 1.5 times the bare
// call. The ratio is the counter "ratio" of BM_Ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <memory>

#include "frame/builtin_classes.h"
#include "shell/BrowUnit.h"
#include "shell/browser_profile.h"
#include "shell/uAsyncPlugProto.h"

namespace {

// The baseline object on a plain web channel; ping only returns n + 1.
class Bare : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE int ping(int n) { return n + 1; }
};

// Must be a multiple of ten, since the page runs kCalls / 10 runs of ten calls.
constexpr int kCalls = 1000;

// The median time of one of kCalls sequential awaited calls, in
// microseconds, measured by the page. The page's clock is coarse (0.1 ms),
// so calls are timed in runs of ten and the median run is divided by ten.
const char* kLoop = R"(
  (async () => {
    const times = [];
    for (let i = 0; i < %1 / 10; ++i) {
      const t0 = performance.now();
      for (let j = 0; j < 10; ++j) await CALL;
      times.push((performance.now() - t0) / 10);
    }
    times.sort((a, b) => a - b);
    window.median = times[times.length >> 1] * 1000;
  })();
)";

// Starts the script, then polls window.median up to 6,000 times, which is about a minute at 10 ms
// a wait. Each poll pumps events until the result arrives. Undefined reads as -1, so the wait ends
// once any non-negative value is set. The function returns false when the polls run out.
bool Wait(QWebEnginePage* page, const QString& script) {
  page->runJavaScript(script);
  for (int i = 0; i < 60000 / 10; ++i) {
    QVariant v;
    bool done = false;
    page->runJavaScript("window.median === undefined ? -1 : window.median", [&](const QVariant& r) {
      v = r;
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (v.toDouble() >= 0) return true;
  }
  return false;
}

// Fills kLoop with kCalls and the call expression. It clears window.median first, so a value left
// by an earlier run is not taken as this run's result. It returns -1 when the page never finishes.
double Median(QWebEnginePage* page, const QString& call) {
  QString loop = QString::fromUtf8(kLoop).arg(kCalls);
  loop.replace("CALL", call);
  page->runJavaScript("window.median = undefined;");
  if (!Wait(page, loop)) return -1;
  double median = -1;
  bool done = false;
  page->runJavaScript("window.median", [&](const QVariant& r) {
    median = r.toDouble();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  return median;
}

// Holds both pages: the program's browser form, and a bare page on its own profile that carries
// the plain web channel.
struct Rig {
  QTemporaryDir dir;
  vexa::TVexaBrowserForm* form = nullptr;
  QWebEngineProfile bareProfile;
  QWebEnginePage* barePage = nullptr;
  QWebChannel channel;
  Bare bare;
  double bridgeMedian = 0, bareMedian = 0;

  Rig() {
    QFile page(dir.path() + "/bench.html");
    page.open(QIODevice::WriteOnly);
    page.write("<html><body>bench</body></html>");
    page.close();
    form = new vexa::TVexaBrowserForm();
    form->Navigate(QUrl::fromLocalFile(page.fileName()).toString());
    while (!form->DocumentReady()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    barePage = new QWebEnginePage(&bareProfile);
    channel.registerObject("bare", &bare);
    barePage->setWebChannel(&channel);
    // qwebchannel.js from Qt's resources is injected at document creation into the main world;
    // once the channel connects, it sets window.bare.
    QFile channelScript(":/qtwebchannel/qwebchannel.js");
    channelScript.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()) +
                         "\nnew QWebChannel(qt.webChannelTransport, c => { window.bare = c.objects.bare; });");
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    barePage->scripts().insert(script);
    bool loaded = false;
    QObject::connect(barePage, &QWebEnginePage::loadFinished, [&] { loaded = true; });
    barePage->load(QUrl::fromLocalFile(page.fileName()));
    while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Waits until window.bare exists; setting window.median to 0 is what lets Wait return.
    Wait(barePage, "(async () => { while (!window.bare) await new Promise(r => setTimeout(r, 5)); window.median = 0; })();");
  }
  // barePage is deleted in the body, so it is gone before the member bareProfile is destroyed
  // after it.
  ~Rig() {
    delete form;
    delete barePage;
  }
};

Rig& TheRig() {
  // Made on the heap and deleted by main, so it is destroyed while the application still exists
  // and before the browser profile is shut down.
  static Rig* rig = new Rig;
  return *rig;
}

void BM_BridgeCall(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    rig.bridgeMedian = Median(rig.form->Browser()->page(), "window.external.isVexaBrowser");
    // The median is in microseconds, and SetIterationTime takes seconds.
    state.SetIterationTime(rig.bridgeMedian / 1e6);
  }
  state.counters["median_us"] = rig.bridgeMedian;
}

void BM_BareChannelCall(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    rig.bareMedian = Median(rig.barePage, "new Promise(r => window.bare.ping(1, r))");
    state.SetIterationTime(rig.bareMedian / 1e6);
  }
  state.counters["median_us"] = rig.bareMedian;
}

// It is registered after both measurements and reads the medians they left. The ratio is -1 when
// the bare median is not positive.
void BM_Ratio(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
  }
  state.counters["ratio"] = rig.bareMedian > 0 ? rig.bridgeMedian / rig.bareMedian : -1;
}

BENCHMARK(BM_BareChannelCall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BridgeCall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratio)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Running as root needs the web engine sandbox off; without a platform set, pages run offscreen.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vexa::RegisterVexaSchemes();
  QApplication app(argc, argv);
  vexa::RegisterBuiltinAutomationClasses();
  vexa::InitBrowserProfile(QString());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The rig goes before ShutdownBrowserProfile and while app still exists.
  delete &TheRig();
  vexa::ShutdownBrowserProfile();
  return 0;
}

#include "bridge_bench.moc"
