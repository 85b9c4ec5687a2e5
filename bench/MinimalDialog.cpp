// The yardstick for Tapdeck's start: a dialog of the main dialog's size with
// two web views where its banner panes are, loading the same two pages, after
// the same toolkit set-up, and nothing else. Esc closes it, as it ends Tapdeck.

#include "platform/qt/DialogUnits.h"

#include <QApplication>
#include <QDialog>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("TapdeckMinimal"));
    dialog.setFont(tapdeck::qt::dialogFont(9));
    // The main dialog's size and its panes' places, in dialog units.
    const tapdeck::qt::DialogBaseUnits units = tapdeck::qt::baseUnitsOf(dialog.font());
    dialog.setFixedSize(units.toPixelsX(299), units.toPixelsY(155));
    const QString host = QStringLiteral(TAPDECK_WEB_HOST);
    const struct {
        int top;
        const char* path;
    } panes[] = {{32, "/banner_select_ar1.php"}, {92, "/banner_select_ar2.php"}};
    for (const auto& pane : panes) {
        auto* view = new QWebEngineView(&dialog);
        view->setGeometry(units.toPixels(141, pane.top, 151, 56));
        view->load(QUrl(host + QString::fromLatin1(pane.path)));
    }
    // Esc must reach the dialog, as in Tapdeck, where a button has the focus;
    // a web view holding it would take the key for its page.
    dialog.setFocus();
    dialog.exec();
    return 0;
}
