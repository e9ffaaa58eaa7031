#include "shell/uAsyncPlugProto.h"

#include <QBuffer>
#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <stdexcept>

#include "base/ui_services.h"
#include "services/vexaFileSystem.h"
#include "shell/SecurityManager.h"
#include "shell/browser_profile.h"

namespace vexa {

namespace {

struct Registration {
  QByteArray scheme;
  QPointer<QWebEngineProfile> profile;
  QPointer<TAsyncPlugProto> handler;
  QPointer<QObject> window;
};

Registration*& Current() {
  static Registration* current = nullptr;
  return current;
}

}  // namespace

void RegisterVexaSchemes() {
  QWebEngineUrlScheme scheme("vexafs");
  // vexafs://host[:port]/path, with a login where the server asks for one.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostPortAndUserInformation);
  scheme.setDefaultPort(8080);
  // A local scheme: pages of the web may neither load nor navigate to it;
  // its own pages may load its files and local ones.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void RegisterVexaProtocol(const QString& scheme, TVexaDataCallback callback, QObject* mainWindow,
                          QWebEngineProfile* profile) {
  if (Current()) throw std::runtime_error("Currently only supports a single asynchronous pluggable protocol");
  auto* r = new Registration;
  r->scheme = scheme.toLatin1();
  r->profile = profile;
  r->window = mainWindow;
  r->handler = new TAsyncPlugProto(std::move(callback), profile);
  profile->installUrlSchemeHandler(r->scheme, r->handler);
  Current() = r;
}

void UnregisterVexaProtocol() {
  Registration* r = Current();
  if (!r) return;
  if (r->profile && r->handler) r->profile->removeUrlSchemeHandler(r->handler);
  delete r->handler.data();
  delete r;
  Current() = nullptr;
}

bool IsVexaProtocolRegistered() { return Current() != nullptr; }

QString VexafsContentType(const QString& name, const QString& preset) {
  if (name.endsWith(".js")) return QStringLiteral("text/JavaScript");
  if (name.endsWith(".xml") || name.endsWith(".cod")) return QStringLiteral("text/xml");
  if (name.endsWith(".dic")) return QStringLiteral("text/plain");
  return preset;
}

bool VexafsDataCallback(const QString& name, QString& contentType, QByteArray& answer, const TPostedData&) {
  contentType = VexafsContentType(name, contentType);
  TStreamPtr source;
  try {
    source = SharedFileSystem().Core().getStream("vexafs:" + name.toStdString());
  } catch (const std::exception&) {
    return false;
  }
  if (!source) return false;
  constexpr size_t kBlock = 8192;
  char block[kBlock];
  try {
    for (;;) {
      const size_t got = source->Read(block, kBlock);
      answer.append(block, static_cast<qsizetype>(got));
      // A short block is the end: the remote stream delivers whole blocks
      // until its last one.
      if (got < kBlock) break;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

TAsyncPlugProto::TAsyncPlugProto(TVexaDataCallback callback, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), callback_(std::move(callback)) {}

void TAsyncPlugProto::requestStarted(QWebEngineUrlRequestJob* job) {
  // A request that a page made (the program's own loads have no initiator)
  // is served only to pages the program trusts, whatever led to it.
  const QUrl initiator = job->initiator();
  if (!initiator.isEmpty() && !IsTrustedOrigin(initiator, BrowserTrustedPrefixes())) {
    LogRefusedNavigation(initiator, job->requestUrl());
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The name is what follows the first ":" of the address, at most 1,024
  // characters, with the escapes the engine added undone.
  const QString address = job->requestUrl().toString(QUrl::FullyDecoded);
  const qsizetype colon = address.indexOf(':');
  QString name = colon < 0 ? QString() : address.mid(colon + 1).left(1024);
  TPostedData posted;
  if (job->requestMethod() == "POST") {
    const auto headers = job->requestHeaders();
    posted.contentType = QString::fromLatin1(headers.value("Content-Type", "application/x-www-form-urlencoded"));
  }
  QString contentType = QStringLiteral("text/html");
  QByteArray answer;
  bool ok = false;
  try {
    // The engine is waiting in this call: a transfer here must not run the
    // event loop (it would hang the engine), so it blocks until it ends.
    NoEventsScope noEvents;
    ok = callback_ && callback_(name, contentType, answer, posted);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(answer);
  buffer->open(QIODevice::ReadOnly);
  job->reply(contentType.toLatin1(), buffer);
}

}  // namespace vexa
