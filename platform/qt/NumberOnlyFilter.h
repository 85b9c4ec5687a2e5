#pragma once
// A number-only edit field: a typed character other than a digit, by key or
// through an input method, is refused with a beep. Pasted text is not
// filtered.

class QLineEdit;

namespace tapdeck::qt {

void allowDigitsOnly(QLineEdit* edit);

} // namespace tapdeck::qt
