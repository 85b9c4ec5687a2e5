#include "platform/Clipboard.h"

#include "platform/LocaleText.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

namespace {
class SystemClipboard final : public Clipboard {
public:
    // The toolkit serialises access to the desktop's clipboard itself.
    bool Open() override { return QGuiApplication::clipboard() != nullptr; }
    void Empty() override { QGuiApplication::clipboard()->clear(); }
    bool SetText(const QByteArray& block) override {
        const qsizetype end = block.indexOf('\0');
        QGuiApplication::clipboard()->setText(
            fromLocaleEncoding(end < 0 ? block : block.left(end)));
        return true;
    }
    void Close() override {}
};
} // namespace

std::shared_ptr<Clipboard> systemClipboard() {
    return std::make_shared<SystemClipboard>();
}

} // namespace platform
