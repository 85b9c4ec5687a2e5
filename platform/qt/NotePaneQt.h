#pragma once
// A banner pane's place when the browser engine may not start: a short
// note on the dialog's white face instead of the page.

#include "core/ports/BannerPane.h"

#include <QLabel>

namespace tapdeck::qt {

class NotePaneQt final : public QLabel, public BannerPane {
    Q_OBJECT
public:
    NotePaneQt(TextView note, QWidget* parent);

    // Nothing is loaded.
    void navigate(TextView) override {}
};

} // namespace tapdeck::qt
