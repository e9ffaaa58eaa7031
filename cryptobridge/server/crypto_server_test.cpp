// The crypto server module end to end: a throw-away CA and user made with
// the openssl program, a store holding the user's certificate and its
// encrypted key, requests through the host (the real process for signing,
// the same request handling in-process for the rest), and the openssl
// program as the independent judge of what the module wrote.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include "base/fs_util.h"
#include "base/settings.h"
#include "base/testing/test_files.h"
#include "base/ui_services.h"
#include "base/utf8.h"
#include "cryptobridge/common/crypto_call.h"
#include "cryptobridge/host/json_reader.h"
#include "cryptobridge/host/native_messaging.h"
#include "cryptobridge/host/run_proxy_for_test.h"
#include "cryptobridge/server/crypto_test_support.h"
#include "services/test_http_server.h"
#include "base/testing/test_locations.h"

namespace vexa::crypto {
namespace {

using testing::Tool;

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The request's reply text as a browser decodes it; fails the test on an
// error reply.
std::string Res(const std::string& request) {
  std::string reply = HandleRequest(request);
  const std::string head = "{\"res\":\"";
  if (reply.rfind(head, 0) != 0) {
    ADD_FAILURE() << request << " -> " << reply;
    return {};
  }
  std::string text;
  for (size_t i = head.size(); i + 2 < reply.size(); ++i) {
    char c = reply[i];
    if (c == '\\') {
      c = reply[++i];
      c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    text += c;
  }
  return text;
}

std::string ServerError(const std::string& request) {
  try {
    HandleRequest(request);
  } catch (const EServerError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no server error for " << request;
  return {};
}

// A time-stamp authority on a local port for a number of requests: each
// request body is answered by `openssl ts -reply`. Runs on its own thread;
// Join() waits for it with a deadline.
class LocalTsa {
 public:
  LocalTsa(const std::string& dir, int requests) : dir_(dir) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 4);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, requests] {
      for (int i = 0; i < requests; ++i) Serve();
    });
  }
  ~LocalTsa() {
    thread_.join();
    close(fd_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/tsa"; }

 private:
  void Serve() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return;
    int c = accept(fd_, nullptr, nullptr);
    std::string in;
    char buf[4096];
    size_t bodyAt = std::string::npos, want = 0;
    while (bodyAt == std::string::npos || in.size() < bodyAt + want) {
      pollfd q{c, POLLIN, 0};
      if (poll(&q, 1, 20000) != 1) break;
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, size_t(n));
      if (bodyAt == std::string::npos && (bodyAt = in.find("\r\n\r\n")) != std::string::npos) {
        bodyAt += 4;
        std::string head = Utf8Lower(in.substr(0, bodyAt));
        size_t cl = head.find("content-length:");
        want = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 15));
      }
    }
    vexa::testing::WriteFile(dir_ + "/q.tsq", in.substr(std::min(bodyAt, in.size())));
    std::string reply;
    try {
      Tool({"openssl", "ts", "-reply", "-config", dir_ + "/tsa.cnf", "-queryfile", dir_ + "/q.tsq", "-signer",
            dir_ + "/tsa.pem", "-inkey", dir_ + "/tsa.key", "-out", dir_ + "/r.tsr"});
      reply = vexa::testing::ReadFile(dir_ + "/r.tsr");
    } catch (const std::exception&) {
    }
    std::string out = (reply.empty() ? "HTTP/1.1 500 Error\r\n" : "HTTP/1.1 200 OK\r\n") +
                      std::string("Content-Type: application/timestamp-reply\r\nConnection: close\r\n") +
                      "Content-Length: " + std::to_string(reply.size()) + "\r\n\r\n" + reply;
    (void)!write(c, out.data(), out.size());
    close(c);
  }

  std::string dir_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class CryptoServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = vexa::testing::FreshFolder("crypto_server_" + std::to_string(getpid()));
    testing::OwnSettings(dir_);
    std::string d = dir_ + "/";
    testing::MakeTestCa(dir_, "/CN=Test CA");
    vexa::testing::WriteFile(d + "ext.cnf",
                             "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=emailProtection\n");
    std::string store = d + "store/";
    thumb_ = testing::IssueIntoStore(dir_, "user", "/CN=Иванов Иван/O=Test", d + "ext.cnf", d + "store",
                                     "store secret");
    MakeDirs(store + "trust");
    MakeDirs(store + "crl");
    vexa::testing::WriteFile(store + "trust/ca.pem", vexa::testing::ReadFile(d + "ca.pem"));
    testing::WritePasswordFile(d + "password", "store secret");
    TSettingsStore::Default().Write(SettingsScope::User, server_key, "Folder", store);
    TSettingsStore::Default().Write(SettingsScope::User, server_key, "PasswordFile", d + "password");
  }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }

  static inline std::string dir_;
  static inline std::string thumb_;
  static constexpr std::string_view server_key = "Software\\Tarmilon\\VexaCrypt\\Store";
};

TEST_F(CryptoServer, SignsThroughTheHostProcessAndOpensslAcceptsTheSignature) {
  vexa::testing::WriteFile(Path("report.xml"), "<report>данные</report>\n");
  std::string request = R"({"object":"signer","method":"signFile","filePath":)" + Json(Path("report.xml")) +
                        R"(,"sigFilePath":)" + Json(Path("report.xml.sig")) + R"(,"signer":"Иванов Иван"})";
  testing::ProxyRun run = testing::RunProxy(vexa::testing::Location("CRYPTO_BIN_DIR") + "/vexaCrypt_proxy", testing::Frame(request));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::Unframe(run.out), R"({"res":")" + Path("report.xml.sig") + "\"}");
  Tool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", Path("report.xml.sig"), "-content",
        Path("report.xml"), "-CAfile", Path("ca.pem"), "-purpose", "any", "-out", Path("verified.xml")});
  EXPECT_EQ(vexa::testing::ReadFile(Path("verified.xml")), "<report>данные</report>\n");
  EXPECT_NE(Tool({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", Path("report.xml.sig")})
                .find("signingTime"),
            std::string::npos);

  // The checker accepts it, names the signer (non-Latin text survives) and
  // refuses the file once it changed.
  std::string check = R"({"object":"checker","method":"testSign","filePath":)" + Json(Path("report.xml")) +
                      R"(,"sigFilePath":)" + Json(Path("report.xml.sig")) + "}";
  EXPECT_EQ(Res(check), "O=Test,CN=Иванов Иван");
  EXPECT_EQ(Res(R"({"object":"checker","method":"extractSignerName","nameOnly":true,"sigFilePath":)" +
                Json(Path("report.xml.sig")) + "}"),
            "Иванов Иван");
  EXPECT_EQ(Res(R"({"object":"checker","method":"extractSignerUID","sigFilePath":)" + Json(Path("report.xml.sig")) +
                "}"),
            thumb_);
  vexa::testing::WriteFile(Path("report.xml"), "<report>подмена</report>\n");
  EXPECT_EQ(ServerError(check), "Подпись недействительна: файл изменён после подписания или подпись повреждена");
  testing::ProxyRun tampered = testing::RunProxy(vexa::testing::Location("CRYPTO_BIN_DIR") + "/vexaCrypt_proxy", testing::Frame(check));
  EXPECT_EQ(tampered.exitCode, 1);
  EXPECT_EQ(tampered.out, "");
  EXPECT_NE(tampered.err.find("файл изменён после подписания"), std::string::npos) << tampered.err;
}

TEST_F(CryptoServer, SignsWhatAnAddressHoldsIntoAnotherAddress) {
  vexa::testing::WriteFile(Path("u.txt"), "по адресу");
  EXPECT_EQ(Res(R"({"object":"signer","method":"signURI","URI":)" + Json("file://" + Path("u.txt")) +
                R"(,"signURI":)" + Json("file://" + Path("u.sig")) + R"(,"signer":")" + thumb_ + "\"}"),
            "OK");
  Tool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", Path("u.sig"), "-content", Path("u.txt"),
        "-CAfile", Path("ca.pem"), "-purpose", "any", "-out", "/dev/null"});
  EXPECT_EQ(ServerError(R"({"object":"signer","method":"signURI","URI":"gopher://x/y","signURI":"z","signer":"a"})"),
            "Адрес не поддерживается: gopher://x/y");
}

TEST_F(CryptoServer, HttpAddressesAreReadAndWrittenAndTheirPasswordsNeverShown) {
  vexa::testing::TestHttpServer http;
  http.SetFile("/doc.txt", "с сервера");
  const std::string site = "http://" + http.Host();
  EXPECT_EQ(Res(R"({"object":"helper","method":"copyURI","src":")" + site + R"(/doc.txt","dest":)" +
                Json(Path("fetched.txt")) + "}"),
            "OK");
  EXPECT_EQ(vexa::testing::ReadFile(Path("fetched.txt")), "с сервера");

  // Read from one address, the signature sent to another (PUT).
  EXPECT_EQ(Res(R"({"object":"signer","method":"signURI","URI":")" + site + R"(/doc.txt","signURI":")" + site +
                R"(/doc.sig","signer":")" + thumb_ + "\"}"),
            "OK");
  vexa::testing::WriteFile(Path("doc.sig"), http.File("/doc.sig"));
  Tool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", Path("doc.sig"), "-content",
        Path("fetched.txt"), "-CAfile", Path("ca.pem"), "-purpose", "any", "-out", "/dev/null"});

  // The login and password reach the server; messages show "***" instead.
  const std::string secret = "http://ivanov:s3cret@" + http.Host() + "/missing.txt";
  EXPECT_EQ(ServerError(R"({"object":"helper","method":"copyURI","src":")" + secret + R"(","dest":)" +
                        Json(Path("missing.txt")) + "}"),
            "Сервер http://ivanov:***@" + http.Host() + "/missing.txt ответил кодом 404");
  EXPECT_EQ(http.Requests().back().Header("Authorization"), "Basic aXZhbm92OnMzY3JldA==");
  EXPECT_EQ(ServerError(R"({"object":"helper","method":"copyURI","src":"ftp://ivanov:s3cret@example/x","dest":"y"})"),
            "Адрес не поддерживается: ftp://ivanov:***@example/x");
  EXPECT_EQ(ServerError(R"({"object":"signer","method":"putTimeStamp","signFile":)" + Json(Path("doc.sig")) +
                        R"(,"tssUrl":"http://ivanov:s3cret@127.0.0.1:9/tsa"})")
                .rfind("Ошибка обмена с http://ivanov:***@127.0.0.1:9/tsa: ", 0),
            0u);
}

TEST_F(CryptoServer, RevokedSignerIsRefusedWhenACrlIsPresent) {
  vexa::testing::WriteFile(Path("r.txt"), "r");
  std::string sign = R"({"object":"signer","method":"signFile","filePath":)" + Json(Path("r.txt")) +
                     R"(,"sigFilePath":)" + Json(Path("r.sig")) + R"(,"signer":")" + thumb_ + "\"}";
  Res(sign);
  std::string d = dir_ + "/";
  vexa::testing::WriteFile(d + "index.txt", "");
  vexa::testing::WriteFile(d + "crlnumber", "01\n");
  vexa::testing::WriteFile(d + "ca.cnf", "[ca]\ndefault_ca=CA_default\n[CA_default]\ndatabase=" + d +
                                             "index.txt\ncrlnumber=" + d +
                                             "crlnumber\ndefault_md=sha256\ndefault_crl_days=2\n");
  Tool({"openssl", "ca", "-config", d + "ca.cnf", "-keyfile", d + "ca.key", "-cert", d + "ca.pem", "-revoke",
        d + "user.pem"});
  Tool({"openssl", "ca", "-config", d + "ca.cnf", "-keyfile", d + "ca.key", "-cert", d + "ca.pem", "-gencrl", "-out",
        d + "store/crl/ca.crl"});
  std::string check = R"({"object":"checker","method":"testSign","filePath":)" + Json(Path("r.txt")) +
                      R"(,"sigFilePath":)" + Json(Path("r.sig"));
  std::string error = ServerError(check + "}");
  EXPECT_EQ(error.rfind("Подпись недействительна: сертификат подписавшего не прошёл проверку", 0), 0u) << error;
  EXPECT_NE(error.find("revoked"), std::string::npos) << error;
  EXPECT_EQ(Res(check + R"(,"testRevocations":false})"), "O=Test,CN=Иванов Иван");
  // Signing with validation refuses the revoked certificate too.
  EXPECT_EQ(ServerError(sign), "Сертификат «Иванов Иван» не прошёл проверку: certificate revoked");
  std::remove((d + "store/crl/ca.crl").c_str());
}

TEST_F(CryptoServer, EncryptsForStoreCertificatesBothDecryptorsOpenIt) {
  std::string secret = "секретные данные\n";
  vexa::testing::WriteFile(Path("plain.txt"), secret);
  EXPECT_EQ(Res(R"({"object":"cryptor","method":"crypt","srcFile":)" + Json(Path("plain.txt")) +
                R"(,"cryptedFile":)" + Json(Path("plain.p7m")) + R"(,"certIds":")" + thumb_ + "\"}"),
            Path("plain.p7m"));
  Tool({"openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", Path("plain.p7m"), "-recip",
        Path("user.pem"), "-inkey", Path("user.key"), "-out", Path("by_openssl.txt")});
  EXPECT_EQ(vexa::testing::ReadFile(Path("by_openssl.txt")), secret);
  Res(R"({"object":"cryptor","method":"decrypt","cryptedFile":)" + Json(Path("plain.p7m")) + R"(,"destFile":)" +
      Json(Path("by_module.txt")) + "}");
  EXPECT_EQ(vexa::testing::ReadFile(Path("by_module.txt")), secret);
  // A message for someone else: a clear refusal.
  Tool({"openssl", "cms", "-encrypt", "-binary", "-outform", "DER", "-in", Path("plain.txt"), "-out",
        Path("other.p7m"), Path("ca.pem")});
  EXPECT_EQ(ServerError(R"({"object":"cryptor","method":"decrypt","cryptedFile":)" + Json(Path("other.p7m")) +
                        R"(,"destFile":)" + Json(Path("x.txt")) + "}"),
            "Файл зашифрован не для сертификатов этого хранилища");
}

TEST_F(CryptoServer, KeysNeedTheOwnersPasswordFile) {
  vexa::testing::WriteFile(Path("doc.txt"), "x");
  std::string sign = R"({"object":"signer","method":"signFile","filePath":)" + Json(Path("doc.txt")) +
                     R"(,"sigFilePath":)" + Json(Path("doc.sig")) + R"(,"signer":")" + thumb_ + "\"}";
  chmod(Path("password").c_str(), 0644);
  EXPECT_EQ(ServerError(sign),
            "Файл пароля хранилища ключей доступен не только владельцу: он не используется");
  chmod(Path("password").c_str(), 0600);
  EXPECT_EQ(Res(sign), Path("doc.sig"));
  EXPECT_EQ(ServerError(R"({"object":"signer","method":"signFile","filePath":)" + Json(Path("doc.txt")) +
                        R"(,"sigFilePath":"b","signer":"Nobody"})"),
            "Сертификат «Nobody» не найден в хранилище среди сертификатов с закрытым ключом");
}

TEST_F(CryptoServer, EnrollsANewKeyAndInstallsItsCertificate) {
  std::string csr = Res(R"({"object":"enroll","method":"createCSR","subject":"CN=Петров,O=Test"})");
  ASSERT_EQ(csr.rfind("-----BEGIN CERTIFICATE REQUEST-----", 0), 0u) << csr;
  // Asked for 1024 bits (the default), the key has 2048.
  EXPECT_NE(Tool({"openssl", "req", "-noout", "-text"}, csr).find("(2048 bit)"), std::string::npos);
  vexa::testing::WriteFile(Path("petrov.csr"), csr);
  Tool({"openssl", "x509", "-req", "-in", Path("petrov.csr"), "-CA", Path("ca.pem"), "-CAkey", Path("ca.key"),
        "-CAcreateserial", "-out", Path("petrov.pem"), "-days", "2", "-extfile", Path("ext.cnf")});
  // The page sends the text with its line ends written as \n.
  std::string pem = ReplaceAll(vexa::testing::ReadFile(Path("petrov.pem")), "\n", "\\n");
  std::string thumb = Res(R"({"object":"enroll","method":"installCert","pem":")" + pem + "\"}");
  EXPECT_EQ(thumb.size(), 40u);
  std::string mine = Res(R"({"object":"signer","method":"getMyCertificates","namesOnly":true})");
  // Both have keys; listed in the order of their files.
  EXPECT_TRUE(mine == "Иванов Иван\nПетров" || mine == "Петров\nИванов Иван") << mine;
  // Every key file of the store is encrypted.
  std::string store = dir_ + "/store/keys/";
  int keys = 0;
  std::string listing = Tool({"ls", store});
  for (std::string_view f : SplitView(listing, '\n')) {
    if (Trim(f).empty()) continue;
    ++keys;
    EXPECT_EQ(vexa::testing::ReadFile(store + Trim(f)).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
  }
  EXPECT_EQ(keys, 2);
}

TEST_F(CryptoServer, HashesAndHelpersWorkOnRealFiles) {
  vexa::testing::WriteFile(Path("h/a.txt"), "abc");
  vexa::testing::WriteFile(Path("h/B.TXT"), "Текст");
  vexa::testing::WriteFile(Path("h/c.xml"), "<x/>");
  std::string expected = Tool({"openssl", "dgst", "-sha256", "-r", Path("h/a.txt")}).substr(0, 64);
  EXPECT_EQ(Res(R"({"object":"signer","method":"hashFile","fileName":)" + Json(Path("h/a.txt")) + "}"), expected);
  EXPECT_EQ(Res(R"({"object":"signer","method":"hashFile","addInfo":"SHA512","fileName":)" + Json(Path("h/a.txt")) +
                "}")
                .size(),
            128u);
  EXPECT_EQ(Res(R"({"object":"helper","method":"fileExists","path":)" + Json(Path("h/a.txt")) + "}"), "True");
  EXPECT_EQ(Res(R"({"object":"helper","method":"fileExists","path":)" + Json(Path("h/none")) + "}"), "False");
  EXPECT_EQ(Res(R"({"object":"helper","method":"getString","path":)" + Json(Path("h/B.TXT")) + "}"), "Текст");
  EXPECT_EQ(Res(R"({"object":"helper","method":"putString","string":"строка\\n","path":)" + Json(Path("out.txt")) +
                "}"),
            "OK");
  EXPECT_EQ(vexa::testing::ReadFile(Path("out.txt")), "строка\\n");  // \n stays as written
  EXPECT_EQ(Res(R"({"object":"helper","method":"regSetValue","key":"crypto","name":"last","value":"42"})"), "OK");
  EXPECT_EQ(Res(R"({"object":"helper","method":"regGetValue","key":"crypto","name":"last"})"), "42");
  EXPECT_EQ(Res(R"({"object":"helper","method":"regGetValue","key":"crypto","name":"none","default":"d"})"), "d");
  // Masks match without regard to case; a path with doubled backslashes in
  // the request arrives with single ones, which the server takes as separators.
  std::string backslashed = ReplaceAll(Path("h"), "/", "\\\\");
  EXPECT_EQ(Res(R"({"object":"helper","method":"copyFiles","srcFileMask":")" + backslashed +
                R"(\\*.txt","destPath":)" + Json(Path("copied")) + R"(,"destIsDir":true})"),
            "2");
  EXPECT_EQ(vexa::testing::ReadFile(Path("copied/B.TXT")), "Текст");
  EXPECT_EQ(ServerError(R"({"object":"helper","method":"copyFiles","srcFileMask":)" + Json(Path("h/*.txt")) +
                        R"(,"destPath":)" + Json(Path("one.txt")) + "}")
                .rfind("Несколько файлов", 0),
            0u);
}

TEST_F(CryptoServer, ZipRoundTripAndRefusesEntriesLeavingTheFolder) {
  vexa::testing::WriteFile(Path("z/in/a.xml"), "<a/>");
  vexa::testing::WriteFile(Path("z/in/sub/b.XML"), "<b/>");
  vexa::testing::WriteFile(Path("z/in/c.txt"), "c");
  EXPECT_EQ(Res(R"({"object":"zipfile","method":"compress","srcDir":)" + Json(Path("z/in")) +
                R"(,"filesMask":"*.xml","zipFilePath":)" + Json(Path("z/a.zip")) + "}"),
            "2");
  EXPECT_EQ(Res(R"({"object":"zipfile","method":"extract","zipFilePath":)" + Json(Path("z/a.zip")) +
                R"(,"filesMask":"*","destDir":)" + Json(Path("z/out")) + "}"),
            "a.xml\nsub/b.XML");
  EXPECT_EQ(vexa::testing::ReadFile(Path("z/out/sub/b.XML")), "<b/>");

  int err = 0;
  zip_t* z = zip_open(Path("z/evil.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  static const char data[] = "owned";
  zip_file_add(z, "../escaped.txt", zip_source_buffer(z, data, 5, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  EXPECT_EQ(ServerError(R"({"object":"zipfile","method":"extract","zipFilePath":)" + Json(Path("z/evil.zip")) +
                        R"(,"filesMask":"*","destDir":)" + Json(Path("z/out2")) + "}"),
            "Недопустимое имя в архиве: ../escaped.txt");
  EXPECT_FALSE(FileExists(Path("z/escaped.txt")));
}

TEST_F(CryptoServer, WithoutADisplaySelectCertificateAsksTheServicesWithTheHostsDefaultTitle) {
  testing::ScopedEnv noX("DISPLAY", std::nullopt), noWayland("WAYLAND_DISPLAY", std::nullopt);
  // The module has its own copy of the services; hand it ours, as a program
  // with a user interface does.
  HeadlessUiServices ui;
  void* module = dlopen((vexa::testing::Location("CRYPTO_BIN_DIR") + "/xvexacrypt.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(module);
  auto setUi = reinterpret_cast<void (*)(UiServices*)>(dlsym(module, "VexaCryptSetUiServices"));
  ASSERT_TRUE(setUi);
  setUi(&ui);
  ui.QueueDialogAnswer(dir_ + "/store/my/user.pem");
  EXPECT_EQ(Res(R"({"object":"signer","method":"selectCertificate"})"), thumb_);
  ASSERT_FALSE(ui.Log().empty());
  EXPECT_EQ(ui.Log().back().caption, "Выберите сертификат ключа ЭП");
  // Cancelled: nothing chosen.
  EXPECT_EQ(Res(R"({"object":"signer","method":"selectCertificate","title":"T"})"), "");
  setUi(nullptr);
  dlclose(module);
}

TEST_F(CryptoServer, ModuleBesideTheHostIsPreferredOverTheRegistry) {
  TSettingsStore::Default().Write(SettingsScope::User,
                                  std::string(kCryptoRegistryKey) + FormatGuid(KindInfo(CryptoKind::Helper).clsid),
                                  kCryptoRegistryModuleValue, vexa::testing::Location("CRYPTO_BIN_DIR") + "/echo/echocrypt.so");
  std::string folder = Res(R"({"object":"helper","method":"tempFolder","subFolder":"pref"})");
  EXPECT_EQ(folder.rfind("tempFolder|", 0), std::string::npos) << folder;
  EXPECT_TRUE(DirectoryExists(folder));
  // The plug-in's route is the registry alone: there the echo server answers.
  ServerObject viaRegistry = ObtainServerObject(CryptoKind::Helper, Caller::Plugin);
  EXPECT_EQ(CallOperation(viaRegistry, *FindOperation(CryptoKind::Helper, "tempFolder", Caller::Plugin), {}).text,
            "tempFolder|");
}

TEST_F(CryptoServer, TimeStampsComeFromAnRfc3161Server) {
  std::string d = dir_ + "/";
  Tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
        d + "tsa.key", "-out", d + "tsa.pem", "-subj", "/CN=Test TSA", "-days", "2", "-addext",
        "extendedKeyUsage=critical,timeStamping", "-addext", "keyUsage=critical,digitalSignature"});
  vexa::testing::WriteFile(d + "tsaserial", "01\n");
  vexa::testing::WriteFile(d + "tsa.cnf", "[tsa]\ndefault_tsa=t\n[t]\nserial=" + d +
                                              "tsaserial\nsigner_digest=sha256\ndefault_policy=1.2.3.4.1\n"
                                              "digests=sha256\ness_cert_id_alg=sha256\n");
  vexa::testing::WriteFile(Path("s.txt"), "stamped");
  LocalTsa tsa(dir_, 2);
  // Signed and stamped in one call; then a second stamp on request only.
  Res(R"({"object":"signer","method":"signFile","filePath":)" + Json(Path("s.txt")) + R"(,"sigFilePath":)" +
      Json(Path("s.sig")) + R"(,"signer":")" + thumb_ + R"(","tssUrl":")" + tsa.Url() + "\"}");
  std::string printed = Tool({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", Path("s.sig")});
  EXPECT_NE(printed.find("id-smime-aa-timeStampToken"), std::string::npos);
  EXPECT_EQ(ServerError(R"({"object":"signer","method":"putTimeStamp","signFile":)" + Json(Path("s.sig")) +
                        R"(,"tssUrl":")" + tsa.Url() + "\"}"),
            "Подпись уже содержит штамп времени");
  EXPECT_EQ(Res(R"({"object":"signer","method":"putTimeStamp","secondary":true,"signFile":)" + Json(Path("s.sig")) +
                R"(,"destSignFile":)" + Json(Path("s2.sig")) + R"(,"tssUrl":")" + tsa.Url() + "\"}"),
            Path("s2.sig"));
  printed = Tool({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", Path("s2.sig")});
  size_t first = printed.find("id-smime-aa-timeStampToken");
  EXPECT_NE(printed.find("id-smime-aa-timeStampToken", first + 1), std::string::npos);
  // Stamps are unsigned attributes: the signature still verifies.
  Tool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", Path("s2.sig"), "-content", Path("s.txt"),
        "-CAfile", Path("ca.pem"), "-purpose", "any", "-out", "/dev/null"});
}

TEST_F(CryptoServer, TimeStampServerFailuresAreReported) {
  vexa::testing::WriteFile(Path("t.txt"), "t");
  Res(R"({"object":"signer","method":"signFile","filePath":)" + Json(Path("t.txt")) + R"(,"sigFilePath":)" +
      Json(Path("t.sig")) + R"(,"signer":")" + thumb_ + "\"}");
  std::string error = ServerError(R"({"object":"signer","method":"putTimeStamp","signFile":)" + Json(Path("t.sig")) +
                                  R"(,"tssUrl":"http://127.0.0.1:9/tsa"})");
  EXPECT_EQ(error.rfind("Ошибка обмена с http://127.0.0.1:9/tsa", 0), 0u) << error;
  EXPECT_EQ(ServerError(R"({"object":"signer","method":"putTimeStamp","signFile":)" + Json(Path("t.sig")) +
                        R"(,"tssUrl":"ftp://example/tsa"})"),
            "Адрес не поддерживается: ftp://example/tsa");
}

}  // namespace
}  // namespace vexa::crypto
