#pragma once
// The About box: the core's layout, ended by "확인", Enter, Esc or its close box.

#include "core/text/Text.h"
#include "platform/qt/DialogWindow.h"

namespace tapdeck::qt {

class AboutBoxQt final : public DialogWindow {
    Q_OBJECT
public:
    AboutBoxQt(const QIcon& icon, QWidget* owner);
    // Which adb is in use.
    void setToolLine(TextView line);
};

} // namespace tapdeck::qt
