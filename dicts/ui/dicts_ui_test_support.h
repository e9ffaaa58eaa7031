#pragma once
// Shared by the dictionary dialog tests: the one application object, acting
// on the modal dialog a call opens, and keeping pictures of dialogs.

#include <QWidget>
#include <functional>
#include <string>

namespace vexa::testing {

// Runs `act` on the next modal widget once it is shown (within `timeoutMs`),
// from a timer, so the caller can then make the call that opens it. When no
// modal widget appears in time, `act` is not run and the test fails.
void WhenModal(std::function<void(QWidget*)> act, int timeoutMs = 10000);

// Saves a picture of `w` under the build folder's "dicts-shots" and returns
// its path.
std::string SaveShot(QWidget* w, const std::string& name);

// Types `text` into `w` as key presses carrying the characters (any
// alphabet: QTest's own typing knows Latin letters only).
void TypeText(QWidget* w, const QString& text);

std::string DictsFixture(const std::string& relative);  // under testdata/dicts/

}  // namespace vexa::testing
