#pragma once
// windows.h for the backend, without its MessageBox macro: that name is the
// core's message-box port, and the backend calls MessageBoxW by its own name.

#include <windows.h>

#undef MessageBox
