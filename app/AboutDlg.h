#pragma once
// The About box, opened from the main dialog's window menu.

#include "platform/Dialog.h"

class CAboutDlg : public platform::Dialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;
};
