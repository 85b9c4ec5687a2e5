#include "platform/qt/KoreanUi.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>
#include <iterator>

namespace tapdeck::qt {

namespace {

struct Translation {
    const char* source;
    const char16_t* korean;
};

// The items of the panes' right-click menu. The engine names them under a
// context that Qt's own Korean catalog (6.4) does not cover yet, so they
// would stay English.
constexpr char kEngineMenuContext[] = "RenderViewContextMenuQt";
constexpr Translation kEngineMenu[] = {
    {"Back", u"뒤로"},
    {"Forward", u"앞으로"},
    {"Reload", u"새로고침"},
    {"Cut", u"잘라내기"},
    {"Copy", u"복사"},
    {"Paste", u"붙여넣기"},
    {"Undo", u"실행 취소"},
    {"Redo", u"다시 실행"},
    {"Select all", u"모두 선택"},
    {"Paste and match style", u"서식 맞춰 붙여넣기"},
    {"Open link in new window", u"새 창에서 링크 열기"},
    {"Open link in new tab", u"새 탭에서 링크 열기"},
    {"Copy link address", u"링크 주소 복사"},
    {"Save link", u"링크 저장"},
    {"Copy image", u"이미지 복사"},
    {"Copy image address", u"이미지 주소 복사"},
    {"Save image", u"이미지 저장"},
    {"Copy media address", u"미디어 주소 복사"},
    {"Show controls", u"컨트롤 표시"},
    {"Loop", u"반복 재생"},
    {"Save media", u"미디어 저장"},
    {"Inspect", u"검사"},
    {"Exit full screen", u"전체 화면 종료"},
    {"Save page", u"페이지 저장"},
    {"View page source", u"페이지 소스 보기"},
};

class EngineMenuTranslator final : public QTranslator {
public:
    using QTranslator::QTranslator;

    [[nodiscard]] bool isEmpty() const override { return false; }

    [[nodiscard]] QString translate(const char* context, const char* sourceText,
                                    const char* /*disambiguation*/, int /*n*/) const override {
        if (!context || !sourceText || std::strcmp(context, kEngineMenuContext) != 0)
            return {};
        for (const Translation& entry : kEngineMenu) {
            if (std::strcmp(entry.source, sourceText) == 0)
                return QString::fromUtf16(entry.korean);
        }
        return {};
    }
};

} // namespace

void useKoreanForBrowserEngine() {
    // The engine takes the default locale as its interface language; its
    // Korean pages come from its own locale files (ko.pak).
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
}

QStringList loadKoreanTranslations(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList loaded;
    for (const QString& catalog : {QStringLiteral("qtbase_ko"), QStringLiteral("qtwebengine_ko")}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(catalog, folder) && QCoreApplication::installTranslator(translator)) {
            loaded.push_back(catalog);
        } else {
            delete translator;
        }
    }
    // Installed last, so it is asked first; it answers for its context only.
    QCoreApplication::installTranslator(new EngineMenuTranslator(&app));
    return loaded;
}

} // namespace tapdeck::qt
