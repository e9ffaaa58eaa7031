// The bridge's own rules, driven with the messages a page sends.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>

#include "frame/object_factory.h"
#include "shell/page_bridge.h"
#include "shell/shell_test_support.h"

namespace vexa {
namespace {

// Wraps a PageBridge whose handle 0 is a "vexaFrameTest" automation object and whose trust answer
// is fixed. Every message the bridge emits toward the page is recorded in `sent`.
struct BridgeRig {
  explicit BridgeRig(bool trusted = true)
      : bridge(CreateAutomationObject("vexaFrameTest").AsObject(), [trusted] { return trusted; }) {
    // The connection has no context object, but `bridge` is a member destroyed with the rig, so
    // `this` is valid for every call.
    QObject::connect(&bridge, &PageBridge::message, [this](const QJsonObject& m) { sent.push_back(m); });
  }
  // The answer to request `id`; a request that is never answered fails the
  // test (and gives an empty object).
  QJsonObject Reply(int id) {
    testing::WaitFor([&] {
      for (const QJsonObject& m : sent) {
        // An answer is a "result" message. The id alone is not enough, because "invoke" messages
        // to the page carry ids from the bridge's own call numbering.
        if (m.value("id").toInt() == id && m.value("op") == "result") return true;
      }
      return false;
    });
    // The scan repeats after the wait because the wait's predicate returns only whether the answer
    // exists.
    for (const QJsonObject& m : sent) {
      if (m.value("id").toInt() == id && m.value("op") == "result") return m;
    }
    ADD_FAILURE() << "no answer to request " << id;
    return {};
  }
  PageBridge bridge;
  std::vector<QJsonObject> sent;
};

QJsonObject Msg(const char* op, int id, int h, const char* name, QJsonArray args = {}) {
  // "d" is the document token, which the bridge copies into its answers. Handle 0 addresses the
  // external object.
  return QJsonObject{{"op", op}, {"id", id}, {"h", h}, {"name", name}, {"args", args}, {"d", "doc1"}};
}

TEST(PageBridge, RequestsRunInOrderFromTheEventLoop) {
  BridgeRig rig;
  // "caption" is put and "CAPTION" read back, so a match shows both that request 1 ran before
  // request 2 and that member names match regardless of case.
  rig.bridge.post(Msg("put", 1, 0, "caption", {"первый"}));
  rig.bridge.post(Msg("get", 2, 0, "CAPTION"));
  rig.bridge.post(Msg("call", 3, 0, "sum", {2, 40}));
  // Nothing ran inside post().
  EXPECT_TRUE(rig.sent.empty());
  // All three requests are still queued right after post(), with nothing answered yet.
  EXPECT_EQ(rig.bridge.QueuedRequests(), 3u);
  EXPECT_EQ(rig.Reply(2).value("value").toString(), "первый");
  // sum of 2 and 40 gives 42.
  EXPECT_EQ(rig.Reply(3).value("value").toInt(), 42);
  EXPECT_EQ(rig.Reply(3).value("d").toString(), "doc1");
}

TEST(PageBridge, FailuresAnswerWithClearMessages) {
  BridgeRig rig;
  // Each failure answers only its own request, and the queue goes on to the next one.
  rig.bridge.post(Msg("call", 1, 0, "fail", {"Сбой метода"}));
  // A text where sum expects a number.
  rig.bridge.post(Msg("call", 2, 0, "sum", {"два", 1}));
  // No handle 12345 was ever given out.
  rig.bridge.post(Msg("call", 3, 12345, "sum", {1, 1}));
  rig.bridge.post(Msg("call", 4, 0, "noSuchMember"));
  rig.bridge.post(Msg("call", 5, 0, "sum", {1, 2, 3}));
  // An argument of type "o" names an object handle; 777 is unknown, so decoding the argument fails
  // like a released handle.
  rig.bridge.post(Msg("call", 6, 0, "echoVariant", {QJsonObject{{"t", "o"}, {"h", 777}}}));
  EXPECT_EQ(rig.Reply(1).value("error").toString(), "Сбой метода");
  EXPECT_EQ(rig.Reply(2).value("error").toString(), "Несоответствие типа.");
  EXPECT_EQ(rig.Reply(3).value("error").toString(), "Объект уже освобожден");
  EXPECT_EQ(rig.Reply(4).value("error").toString(), "Неизвестное имя.");
  EXPECT_EQ(rig.Reply(5).value("error").toString(), "Недопустимое число параметров.");
  EXPECT_EQ(rig.Reply(6).value("error").toString(), "Объект уже освобожден");
  for (int id = 1; id <= 6; ++id) EXPECT_FALSE(rig.Reply(id).value("ok").toBool()) << id;
}

TEST(PageBridge, HandlesLiveUntilReleasedOrReset) {
  BridgeRig rig;
  // makeChild returns a new object, which reaches the page as a fresh handle above 0.
  rig.bridge.post(Msg("call", 1, 0, "makeChild"));
  const QJsonObject child = rig.Reply(1).value("value").toObject();
  const int h = child.value("h").toInt();
  ASSERT_GT(h, 0);
  // The class's member table travels with its first object only.
  EXPECT_TRUE(child.value("m").toObject().contains("caption"));
  EXPECT_EQ(rig.bridge.HandleCount(), 1u);
  rig.bridge.post(Msg("get", 2, h, "Caption"));
  EXPECT_TRUE(rig.Reply(2).value("value").toString().startsWith("child of "));
  // A release carries no id and gets no answer. It runs in order, before request 3.
  rig.bridge.post(QJsonObject{{"op", "release"}, {"h", h}, {"d", "doc1"}});
  rig.bridge.post(Msg("get", 3, h, "Caption"));
  EXPECT_EQ(rig.Reply(3).value("error").toString(), "Объект уже освобожден");
  EXPECT_EQ(rig.bridge.HandleCount(), 0u);
  rig.bridge.post(Msg("call", 4, 0, "makeChild"));
  // This child is of a class already sent, so its value carries no member table.
  EXPECT_FALSE(rig.Reply(4).value("value").toObject().contains("m"));
  rig.bridge.Reset();
  EXPECT_EQ(rig.bridge.HandleCount(), 0u);
  // After a reset the table is sent again.
  rig.bridge.post(Msg("call", 5, 0, "makeChild"));
  EXPECT_TRUE(rig.Reply(5).value("value").toObject().contains("m"));
}

TEST(PageBridge, QueuedRequestsOfAnOldPageAreDropped) {
  BridgeRig rig;
  rig.bridge.post(Msg("put", 1, 0, "Caption", {"старое"}));
  // Reset drops the queued put before it runs; request 2 is posted after the reset and runs.
  rig.bridge.Reset();
  rig.bridge.post(Msg("get", 2, 0, "Caption"));
  const QJsonObject reply = rig.Reply(2);
  EXPECT_TRUE(reply.value("ok").toBool());
  EXPECT_NE(reply.value("value").toString(), "старое");
}

TEST(PageBridge, UntrustedPagesAreRefused) {
  BridgeRig rig(false);
  rig.bridge.post(Msg("call", 1, 0, "sum", {1, 2}));
  // The refusal is sent within post() itself, without waiting for the event loop, unlike the
  // answers in the first test.
  ASSERT_FALSE(rig.sent.empty());
  EXPECT_EQ(rig.sent[0].value("error").toString(), "Доступ запрещен");
  EXPECT_EQ(rig.bridge.QueuedRequests(), 0u);
}

TEST(PageBridge, PageFunctionsAreCalledAndAnswered) {
  BridgeRig rig;
  // The page answers every call of its function 7 with the argument doubled.
  QObject::connect(&rig.bridge, &PageBridge::message, [&](const QJsonObject& m) {
    if (m.value("op") != "invoke") return;
    const int value = m.value("args").toArray().at(0).toInt();
    // The answer is posted from the event loop rather than inside the signal, as the page's answer
    // arrives while CallPageFunction waits. m is copied, because the emitted reference ends with
    // the signal.
    QMetaObject::invokeMethod(&rig.bridge, [&rig, m, value] {
      // ok holds only for non-negative arguments, so the error text is read only for those calls.
      rig.bridge.post(QJsonObject{{"op", "return"}, {"id", m.value("id")}, {"ok", value >= 0},
                                  {"value", value * 2}, {"error", "отрицательное"}, {"d", "doc1"}});
    }, Qt::QueuedConnection);
  });
  // A function passed from the page, named by its id 7.
  const QJsonObject fn{{"t", "f"}, {"id", 7}};
  rig.bridge.post(Msg("call", 1, 0, "callBack", {fn, 20}));
  // For 20 the page answers 40; 41 is what callBack makes of that answer.
  EXPECT_EQ(rig.Reply(1).value("value").toInt(), 41);
  rig.bridge.post(Msg("call", 2, 0, "callBack", {fn, -1}));
  // For -1 the page answers not ok, and its error text becomes the failed request's message.
  EXPECT_EQ(rig.Reply(2).value("error").toString(), "отрицательное");
}

}  // namespace
}  // namespace vexa
