// The start-up version check.

#include "app/TapdeckDlg.h"

// Not written yet: the HTTP client comes next.
int CTapdeckDlg::CheckVersion() { return 300; }
