/*
 * Tests the native-messaging host at three levels. ReadFrame and WriteFrame run over in-memory
 * readers and writers, and HandleRequest runs against echo servers reached through pluginLookup.
 * The built vexaCrypt_proxy runs as a child process through RunProxy. PieceReader splits input
 * into small reads, showing that a frame is joined across reads and that nothing past the
 * announced body is consumed. Request cases fix the exact reply text, including the escaping round
 * trip between ParseJson and BuildReply. Process cases check the exit code, an empty standard
 * output and the error text, plus the peak memory for a 100 MiB request.
 */
#include "cryptobridge/host/native_messaging.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/testing/sanitizers.h"
#include "base/testing/test_files.h"
#include "cryptobridge/host/json_reader.h"
#include "cryptobridge/host/run_proxy_for_test.h"
#include "cryptobridge/testserver/echo_servers.h"
#include "base/testing/test_locations.h"

namespace vexa::crypto {
namespace {

using testing::Frame;

// A reader over `data` that hands out at most `piece` bytes per read and
// records how much was taken.
struct PieceReader {
  std::string data;
  size_t piece;
  size_t taken = 0;
  // The lambda captures this, so the PieceReader must outlive every use of the returned reader.
  // Once data is used up it returns 0, the end of input that ReadFull stops on.
  ByteReader Reader() {
    return [this](char* buf, size_t size) -> long {
      size_t n = std::min({size, piece, data.size() - taken});
      std::memcpy(buf, data.data() + taken, n);
      taken += n;
      return static_cast<long>(n);
    };
  }
};

TEST(NativeFrame, JoinsABodyArrivingInPiecesAndReadsNothingBeyondIt) {
  std::string body = "{\"object\":\"helper\"}";
  for (size_t piece : {1u, 3u, 7u, 4096u}) {
    PieceReader r{Frame(body) + "TRAILING", piece};
    EXPECT_EQ(ReadFrame(r.Reader()), body) << piece;
    // taken must be 4 + 19 = 23 for every piece size. ReadFrame asks only for the bytes still
    // owed, so "TRAILING" is never read, not even with 4096-byte pieces.
    EXPECT_EQ(r.taken, 4 + body.size()) << piece;
  }
}

TEST(NativeFrame, InputEndingEarlyIsAnErrorNotAWait) {
  // The inputs are: nothing at all, two of the four length bytes, 4 bytes of a 7-byte body, and a
  // length of 0xFFFFFFFF followed by 2 bytes. Each must throw once the reader returns 0.
  for (std::string input : {std::string(), std::string("\x05\x00", 2), Frame("{\"a\":1}").substr(0, 8),
                            std::string("\xFF\xFF\xFF\xFF{}", 6)}) {
    PieceReader r{input, 2};
    EXPECT_THROW(ReadFrame(r.Reader()), EFrameError) << input.size();
  }
  PieceReader empty{Frame(""), 4};
  // A zero length skips the body loop and gives an empty string.
  EXPECT_EQ(ReadFrame(empty.Reader()), "");
}

TEST(NativeFrame, WritesLittleEndianLength) {
  std::string out;
  WriteFrame([&](const char* d, size_t n) { out.append(d, n); return true; }, std::string(258, 'x'));
  // 258 is 0x0102, so the low byte 0x02 comes first; the total is 4 + 258 = 262.
  EXPECT_EQ(out.substr(0, 4), std::string("\x02\x01\x00\x00", 4));
  EXPECT_EQ(out.size(), 262u);
}

TEST(NativeReply, EscapesOnlyTheFiveCharactersInOrder) {
  // Only backslash, tab, CR, LF and quote are escaped; "/", the non-ASCII letter and the raw 0x01
  // byte pass through unchanged.
  EXPECT_EQ(BuildReply(false, "a\\b\tc\rd\ne\"f/ü\x01"), "{\"res\":\"a\\\\b\\tc\\rd\\ne\\\"f/ü\x01\"}");
  EXPECT_EQ(BuildReply(true, "x"), "{\"error\":\"x\"}");
}

// Requests against echo servers handed out by the plug-in route.
ServerSources EchoSources() {
  ServerSources s;
  // Maps the three object names to new echo servers and asks each for `iid`; any other name gives
  // null.
  s.pluginLookup = [](std::string_view name, const Guid& iid) -> void* {
    IVexaUnknown* o = name == "signer"    ? static_cast<IVexaUnknown*>(testserver::NewEchoSigner())
                      : name == "helper"  ? static_cast<IVexaUnknown*>(testserver::NewEchoHelper())
                      : name == "checker" ? static_cast<IVexaUnknown*>(testserver::NewEchoChecker())
                                          : nullptr;
    if (!o) return nullptr;
    void* out = nullptr;
    o->QueryInterface(iid, &out);
    return out;
  };
  return s;
}

TEST(NativeRequest, RepliesAsTheHostPromises) {
  struct Case {
    const char* request;
    const char* reply;
  } cases[] = {
      {R"({"object":"signer","method":"signFile","filePath":"a"})",
       R"({"error":"Values not found:  sigFilePath signer"})"},
      {R"({"object":"signer","method":"signFile","filePath":"a","sigFilePath":"b","signer":"c"})",
       R"({"res":"signFile|a|b|c|true|"})"},
      {R"({"object":"helper","method":"fileExists","path":"yes"})", R"({"res":"True"})"},
      {R"({"object":"helper","method":"fileExists","path":"no"})", R"({"res":"False"})"},
      {R"({"object":"helper","method":"regSetValue","key":"k","name":"n","value":"v"})", R"({"res":"OK"})"},
      {R"({"object":"helper","method":"copyFiles","srcFileMask":"C:\\in\\*.xml","destPath":"C:\new"})",
       R"({"res":"copyFiles|C:\\in\\*.xml|C:\\new|false"})"},
      {R"({"object":"helper","method":"getString","path":"line1\"\nline2"})",
       R"({"res":"getString|line1\"\\nline2"})"},
      {R"({"object":"helper","method":"getString","path":"тест"})", R"({"res":"getString|тест"})"},
      {R"({"object":"signer","method":"hashFile","fileName":5,"addInfo":true})", R"({"res":"hashFile|5|True"})"},
      {R"({"object":"signer","method":"hashFile","fileName":1e10,"addInfo":-2.5})",
       R"({"res":"hashFile|10000000000|-2.5"})"},
      {R"({"object":"Signer","method":"signFile"})", R"({"res":"OK"})"},
      {R"({"object":"signer","method":"nothing"})", R"({"res":"OK"})"},
      {R"({"object":"signer","method":"signFileWithPfx"})", R"({"res":"OK"})"},
      {R"({"method":"signFile"})", R"({"error":"Values not found:  object"})"},
      {R"({"object":"cryptor","method":"decrypt","cryptedFile":"a","destFile":"b"})",
       nullptr},  // no server for the kind: an error reply naming it
  };
  for (const Case& c : cases) {
    // Worked example, copyFiles: the reader turns C:\\in\\*.xml into C:\in\*.xml but keeps C:\new
    // as written, and the reply escaping doubles each backslash again. In hashFile, 5 becomes an
    // integer, while 1e10, beyond int32, stays a double printed as 10000000000.
    std::string reply = HandleRequest(c.request, EchoSources());
    if (c.reply)
      EXPECT_EQ(reply, c.reply) << c.request;
    else
      EXPECT_EQ(reply.rfind("{\"error\":\"Объект cryptor", 0), 0u) << reply;
  }
  // A result with a real line break and quote comes back escaped.
  std::string reply = HandleRequest(R"({"object":"helper","method":"getString","path":"a\"b"})", EchoSources());
  // Parsing the reply back restores the quote, so for this text BuildReply's escaping and
  // ParseJson's decoding undo each other.
  EXPECT_EQ(ParseJson(reply).Field("res")->text, "getString|a\"b");
}

TEST(NativeRequest, ServerFailureAndMalformedInputEndWithoutAReply) {
  // A server failure, malformed or non-object JSON, and a list given as a parameter all throw
  // instead of producing an error reply.
  EXPECT_THROW(HandleRequest(R"({"object":"helper","method":"getString","path":"fail"})", EchoSources()),
               EServerError);
  EXPECT_THROW(HandleRequest(R"({"object":"helper",)", EchoSources()), EJsonError);
  EXPECT_THROW(HandleRequest(R"([1,2])", EchoSources()), EJsonError);
  EXPECT_THROW(HandleRequest(R"({"object":"helper","method":"getString","path":[1]})", EchoSources()),
               std::runtime_error);
  std::string out, err;
  PieceReader r{Frame(R"({"object":"helper","method":"getString","path":"fail"})"), 100};
  int code = RunHost(r.Reader(), [&](const char* d, size_t n) { out.append(d, n); return true; },
                     [&](const std::string& m) { err = m; }, EchoSources());
  // Through RunHost the same failure gives exit code 1, writes nothing, and passes the exception
  // text to the error callback.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "отказ сервера: getString");
}

TEST(NativeRequest, OversizedReplyIsRefusedWithAnError) {
  ServerSources s = EchoSources();
  std::string big(1024 * 1024, 'x');
  std::string reply = HandleRequest(R"({"object":"helper","method":"getString","path":")" + big + "\"}", s);
  // The echoed "getString|" plus 1 MiB of x, wrapped in {"res":"..."}, is longer than
  // kMaxReplyBytes, so an error reply replaces it.
  EXPECT_EQ(reply.rfind("{\"error\":\"Ответ длиннее 1 МБ", 0), 0u);
}

TEST(NativeRequest, InstallCertUndoesThePagesEscapes) {
  // The enroll kind has no echo server; the text reaches the call only when
  // a server exists, so check the unescaping through the request path with
  // a lookup that records the argument.
  std::string seen;
  struct Recorder : ServerObjectBase<IEnroll, CryptoKind::Enroll> {
    std::string* seen;
    HResult createCSR(const char*, int32_t, char** r) override { return Text(r, [] { return ""; }); }
    HResult installCert(const char* pem, char** r) override {
      *seen = pem;
      return Text(r, [] { return "installed"; });
    }
  };
  ServerSources s;
  s.pluginLookup = [&](std::string_view, const Guid& iid) -> void* {
    auto* o = new Recorder();
    o->seen = &seen;
    void* out = nullptr;
    o->QueryInterface(iid, &out);
    return out;
  };
  EXPECT_EQ(HandleRequest(R"({"object":"enroll","method":"installCert","pem":"A\\nB\\tC\\\\D"})", s),
            R"({"res":"installed"})");
  EXPECT_EQ(seen, "A\nB\tC\\D");
}

TEST(NativeHostProcess, EndsInAnOrderlyWayOnBadInput) {
  std::string proxy = vexa::testing::Location("CRYPTO_BIN_DIR") + "/vexaCrypt_proxy";
  struct Case {
    std::string input;
    const char* err;
  } cases[] = {
      {"", "стандартный ввод пуст"},
      {std::string("\x10\x00", 2), "длина сообщения неполна"},
      {Frame("{\"object\":\"helper\"}").substr(0, 10), "получено 6 байт из 19"},
      {Frame("{\"object\":"), "Missing property value at position 10"},
      {Frame("{\"object\":\"signer\",\"method\":\"signFile\"} ,"), "Unexpected character at position 40 - ,"},
      // A path cut short by a NUL would answer for another file.
      {Frame(std::string("{\"object\":\"helper\",\"method\":\"fileExists\",\"path\":\"/etc/passwd\0.x\"}", 65)),
       "Control character in string at position 60"},
  };
  // Positions are byte offsets into the body. {"object": is 10 bytes, so the missing value is at
  // 10. The signer body is 39 bytes, so the comma after the blank is at 40. In the NUL case the
  // path starts at 49, and the NUL follows its 11 bytes at 60.
  for (const Case& c : cases) {
    testing::ProxyRun run = testing::RunProxy(proxy, c.input);
    // The cut frame of 10 bytes is 4 length bytes plus 6 of the 19 body bytes, hence the message
    // counting 6 of 19.
    EXPECT_EQ(run.exitCode, 1) << c.err;
    EXPECT_EQ(run.out, "") << c.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // An unknown object is answered "OK" and the process ends with 0.
  testing::ProxyRun ok = testing::RunProxy(proxy, Frame(R"({"object":"nobody","method":"x"})"));
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(testing::Unframe(ok.out), R"({"res":"OK"})");
}

TEST(NativeHostProcess, ALargeRequestNeedsLessThanTwoAndAHalfTimesItsSizeInMemory) {
  // A page may hand over a file's text of many megabytes; the host holds
  // the frame and the value read from it, not copies of either.
#if VEXA_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine: the peak says nothing of the host";
#endif
  const std::string folder = vexa::testing::FreshFolder("native_host_memory");
  const std::string target = folder + "/big.txt";
  const std::string head = R"({"object":"helper","method":"putString","path":")" + target + R"(","string":")";
  const size_t size = 100u << 20;
  // 100u << 20 is 104857600; text is sized so that head, text and the closing two bytes make a
  // body of exactly that length.
  const size_t text = size - head.size() - 2;
  std::string request = head;
  request.append(text, 'x');
  request += "\"}";
  testing::ProxyRun run = testing::RunProxy(vexa::testing::Location("CRYPTO_BIN_DIR") + "/vexaCrypt_proxy", Frame(request));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::Unframe(run.out), R"({"res":"OK"})");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The written file holds exactly the text's bytes, so the whole value reached the server.
  EXPECT_EQ(static_cast<size_t>(st.st_size), text);
  // Peak memory, in bytes, must stay below 2.5 times the body size. That leaves room for the frame
  // plus the value taken from it, but not for a third full copy.
  EXPECT_LT(run.peakRssKb * 1024.0, 2.5 * static_cast<double>(size)) << run.peakRssKb << " KB";
  unlink(target.c_str());
}

}  // namespace
}  // namespace vexa::crypto
