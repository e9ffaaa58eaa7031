#pragma once
// The one browser profile of the program: the page script that builds
// window.external (the channel script and the bridge shim, injected into
// every frame before the page's scripts), the security policy's settings,
// and the "vexafs:" scheme handler once the main window registers it.

#include <QString>
#include <QStringList>

class QWebEngineProfile;

namespace vexa {

// Sets the profile up for pages trusted by `startAddress` and the machine's
// trusted "vexafs:" servers (see SecurityManager.h); `trustStartServer` false
// for an address handed over from outside. Call once before the first
// window; a later call replaces the injected script and the trust of windows
// opened after it (tests start several programs' worth).
void InitBrowserProfile(const QString& startAddress, bool trustStartServer = true);
// The profile; set up for an empty start address when not yet initialised.
QWebEngineProfile* BrowserProfile();
// The prefixes the profile trusts.
const QStringList& BrowserTrustedPrefixes();
// Frees the profile; every page must be gone.
void ShutdownBrowserProfile();

}  // namespace vexa
