#pragma once
// Korean throughout, whatever the user's locale: Qt's own texts (the edit
// fields' menus, the standard boxes) and the browser engine's (the panes'
// menu, its error pages), as the program's own texts are.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tapdeck::qt {

// Tells the browser engine to speak Korean; must precede the application
// object, since the engine reads its language once, when it starts.
void useKoreanForBrowserEngine();

// Installs on app Qt's Korean catalogs from Qt's translations folder and,
// after them, the program's own Korean for the engine's menu items that those
// catalogs lack. Returns the names of Qt's catalogs that loaded; a missing
// one leaves its texts in English and changes nothing else.
QStringList loadKoreanTranslations(QCoreApplication& app);

} // namespace tapdeck::qt
