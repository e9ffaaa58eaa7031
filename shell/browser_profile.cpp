/*
 * Keeps the program's single web profile and the script injected into its pages.
 * InitBrowserProfile creates the profile once, applies the security settings to it, recomputes the
 * trusted prefixes, and swaps in a bridge script built from them. BridgeScript embeds those
 * prefixes, together with a member table of the type library's TVexaBrowser interface, as JSON
 * inside the bridge shim. BrowserProfile and BrowserTrustedPrefixes start the profile with an
 * empty start address if nothing has initialised it yet.
 */
#include "shell/browser_profile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <stdexcept>

#include "frame/typelib.h"
#include "shell/SecurityManager.h"
#include "shell/page_bridge.h"

namespace vexa {

namespace {

QWebEngineProfile* g_profile = nullptr;
QStringList g_prefixes;

// Throws instead of returning empty text, so a missing compiled-in resource fails at set-up and
// not inside pages.
QString ReadResource(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing resource " + name.toStdString());
  return QString::fromUtf8(file.readAll());
}

// Looks the class up by name on each call and throws logic_error when the library lacks it.
const InterfaceInfo& ExternalInterface() {
  for (const ClassInfo& c : VexaReportsLibrary().classes) {
    if (c.name == "TVexaBrowser") return *c.iface;
  }
  throw std::logic_error("the type library has no TVexaBrowser");
}

QWebEngineScript BridgeScript(const QStringList& prefixes) {
  QJsonObject config{
      {"trustedPrefixes", QJsonArray::fromStringList(prefixes)},
      {"externalClass", "vexaReports.TVexaBrowser/IVexaBrowser"},
      {"externalMembers", PageBridge::MemberTable(ExternalInterface())},
      {"trace", qEnvironmentVariableIsSet("VEXA_BRIDGE_TRACE")},
  };
  QString shim = ReadResource(QStringLiteral(":/shell/bridge_shim.js"));
  // The shim's VEXA_CONFIG placeholder becomes a compact JSON object literal, so the shim reads
  // the prefixes and member table as plain script data.
  shim.replace(QStringLiteral("VEXA_CONFIG"), QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)));
  QWebEngineScript script;
  script.setName(QStringLiteral("vexa-bridge"));
  // The channel library comes first so that the shim, which follows it in the same source, can use
  // it.
  script.setSourceCode(ReadResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + "\n" + shim);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  return script;
}

}  // namespace

void InitBrowserProfile(const QString& startAddress, bool trustStartServer) {
  if (!g_profile) {
    g_profile = new QWebEngineProfile(QStringLiteral("vexa"), qApp);
    TSecurityManager().ApplyTo(g_profile->settings());
  }
  // Recomputed on every call even when the profile already exists, which is how a later call
  // changes the trust of windows opened after it.
  g_prefixes = TrustedPrefixes(startAddress, ConfiguredVexafsHosts(), trustStartServer);
  QWebEngineScriptCollection* scripts = g_profile->scripts();
  // Old copies are removed by name so that repeated calls leave exactly one bridge script in the
  // collection.
  for (const QWebEngineScript& old : scripts->find(QStringLiteral("vexa-bridge"))) scripts->remove(old);
  scripts->insert(BridgeScript(g_prefixes));
}

QWebEngineProfile* BrowserProfile() {
  if (!g_profile) InitBrowserProfile(QString());
  return g_profile;
}

const QStringList& BrowserTrustedPrefixes() {
  BrowserProfile();
  return g_prefixes;
}

void ShutdownBrowserProfile() {
  delete g_profile;
  g_profile = nullptr;
}

}  // namespace vexa
