#pragma once
// The "vexafs:" scheme inside the browser windows: pages and their scripts,
// styles and data load through the program's address layer, so that an
// application can live on the remote file server.
//
// One scheme per process: RegisterVexaProtocol() installs the handler on the
// program's browser profile; a second registration fails with the message
// the program has always given. The data callback fills the answer; the main
// window's callback (VexafsDataCallback) fetches "vexafs:" + name through the
// shared file-system object. A request whose source cannot be opened fails
// in the browser (a "not found" error page), never in the program.
//
// Engine limit: the engine version the program is built with does not hand
// a scheme handler the body of a POST; the callback then gets the method and
// the content type with empty data (see docs/shell.md).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

class QWebEngineProfile;

namespace vexa {

struct TPostedData {
  QByteArray data;
  QString contentType;  // "application/x-www-form-urlencoded" when the browser cannot tell
};

// Fills `answer` for `name` (the address after the scheme's ":") and may
// change `contentType` (preset to "text/html"). Returns false when the
// source cannot be opened.
using TVexaDataCallback =
    std::function<bool(const QString& name, QString& contentType, QByteArray& answer, const TPostedData& posted)>;

// Registers the scheme names with the engine. Must run before the
// application object is created (main() and test mains call it first).
void RegisterVexaSchemes();

// Throws std::runtime_error("Currently only supports a single asynchronous
// pluggable protocol") when a protocol is already registered.
void RegisterVexaProtocol(const QString& scheme, TVexaDataCallback callback, QObject* mainWindow,
                          QWebEngineProfile* profile);
void UnregisterVexaProtocol();
bool IsVexaProtocolRegistered();

// The content type of a name by its extension, compared exactly: ".js"
// "text/JavaScript", ".xml" and ".cod" "text/xml", ".dic" "text/plain",
// anything else keeps `preset`.
QString VexafsContentType(const QString& name, const QString& preset = QStringLiteral("text/html"));

// The main window's callback: reads "vexafs:" + name through the shared
// file-system object in blocks of 8,192 bytes.
bool VexafsDataCallback(const QString& name, QString& contentType, QByteArray& answer, const TPostedData& posted);

// Serves one request at a time, on the user-interface thread.
class TAsyncPlugProto : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  TAsyncPlugProto(TVexaDataCallback callback, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  TVexaDataCallback callback_;
};

}  // namespace vexa
