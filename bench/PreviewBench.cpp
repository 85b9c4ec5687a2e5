// The screen preview after a capture: from the capture's file being complete
// to the preview painted, against Qt's image reader decoding the same file
// alone. A 1080 x 2400 PNG drawn like a phone screen (bars, cards, text and a
// photo-like area), in turns within every round so that drift falls on both
// sides alike. Measured twice: with the preview already open (each later
// capture) and closed before each round (the first capture, or after the
// user closed it).

#include "BenchSupport.h"
#include "platform/qt/ScreenImageView.h"
#include "platform/qt/ScreenPreviewQt.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRounds = 40;
constexpr double kTarget = 1.5;

QImage phoneScreen() {
    QImage image(1080, 2400, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, 0, 2400);
    background.setColorAt(0, QColor(30, 60, 120));
    background.setColorAt(1, QColor(220, 230, 240));
    painter.fillRect(image.rect(), background);
    painter.fillRect(0, 0, 1080, 90, QColor(20, 20, 20));
    QFont font = painter.font();
    font.setPixelSize(42);
    painter.setFont(font);
    for (int card = 0; card < 12; ++card) {
        const QRect place(40, 140 + card * 180, 1000, 150);
        painter.fillRect(place, QColor(255, 255, 255, 230));
        painter.setPen(Qt::black);
        painter.drawText(place.adjusted(30, 20, -30, -20), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Card %1 - 화면 캡쳐 12:%2").arg(card).arg(card * 7));
    }
    // A photo-like band compresses the way pictures in apps do.
    QRandomGenerator noise(7);
    for (int y = 2250; y < 2400; ++y)
        for (int x = 0; x < 1080; ++x)
            image.setPixel(x, y, qRgb(noise.bounded(256), 120 + noise.bounded(60), x % 256));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    bench::Toolkit toolkit(argc, argv);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("screen.bmp"));
    if (!folder.isValid() || !phoneScreen().save(file, "PNG")) {
        std::fprintf(stderr, "preview bench: the image could not be written\n");
        return 1;
    }
    const std::u16string name = file.toStdU16String();

    QWidget owner;
    owner.resize(520, 320);
    owner.show();
    tapdeck::qt::ScreenPreviewQt preview(&owner);
    tapdeck::qt::ScreenImageView& view = *preview.findChild<tapdeck::qt::ScreenImageView*>();

    const auto decodeAlone = [&] {
        QImageReader reader(file);
        const QImage image = reader.read();
        if (image.size() != QSize(1080, 2400))
            std::abort();
    };
    const auto showAndPaint = [&] {
        preview.show(name, u"Tapdeck - 화면");
        bench::settle();
        view.repaint();
        if (view.image().size() != QSize(1080, 2400))
            std::abort();
    };
    // Warm: the reader's plugin and the window's first layout.
    decodeAlone();
    showAndPaint();

    std::printf("\n== screen preview of a 1080 x 2400 PNG (%lld bytes) ==\n",
                static_cast<long long>(QFileInfo(file).size()));
    int status = 0;
    for (const bool closedFirst : {false, true}) {
        bench::Samples decode;
        bench::Samples painted;
        for (int round = 0; round < kRounds; ++round) {
            if (closedFirst) {
                preview.close();
                bench::settle();
            }
            painted.add(bench::timeOf(showAndPaint).wallMs);
            decode.add(bench::timeOf(decodeAlone).wallMs);
        }
        const double ratio = painted.median() / decode.median();
        const char* const how = closedFirst ? "opened" : "open";
        std::printf("preview %s: painted %.1f ms, decode alone %.1f ms (medians of %d)\n", how,
                    painted.median(), decode.median(), kRounds);
        std::printf("RESULT preview %s painted / decode alone ratio %.3f (target <= %.1f) %s\n",
                    how, ratio, kTarget, bench::verdict(ratio <= kTarget));
        if (ratio > kTarget)
            status = 2;
    }
    return status;
}
