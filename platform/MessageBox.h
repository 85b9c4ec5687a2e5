#pragma once
// The program's one way of telling the user something: a modal box over the
// main window with the application title as caption and a single OK button.

#include <QString>

namespace platform {

enum class MessageIcon { Warning, Stop };

// Shows text and returns when the user has closed the box.
void AfxMessageBox(const QString& text, MessageIcon icon = MessageIcon::Warning);

} // namespace platform
