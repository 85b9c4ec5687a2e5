/*
 * Builds the About box from its resource template; it adds no behaviour.
 */
#include "app/AboutDlg.h"

#include "res/Resources.h"

CAboutDlg::CAboutDlg(QWidget* parent) : platform::Dialog(res::aboutDialogTemplate(), parent) {}

CAboutDlg::~CAboutDlg() = default;
