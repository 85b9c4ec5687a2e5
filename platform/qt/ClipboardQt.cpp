#include "platform/qt/ClipboardQt.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tapdeck::qt {

bool ClipboardQt::open() {
    return QGuiApplication::clipboard() != nullptr;
}

void ClipboardQt::empty() {
    QGuiApplication::clipboard()->clear();
}

bool ClipboardQt::setText(const std::string& block) {
    const std::size_t end = block.find('\0');
    const std::string text = block.substr(0, end);
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

} // namespace tapdeck::qt
