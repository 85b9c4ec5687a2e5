// Acting on many simulated instances at once. A broadcast tap to N instances,
// each with a fixed device-side cost, against one instance's tap and against
// N taps one after another; and a capture that streams the screen against
// the three commands of old (screencap to a file, pull, remove), on the same
// instance and image. Each comparison takes turns within every round, so that
// drift falls on both sides alike.

#include "BenchSupport.h"
#include "core/dialogs/ControlIds.h"
#include "platform/qt/DeviceListView.h"
#include "platform/qt/QtText.h"
#include "support/DeviceSimulator.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDeviceDelayMs = 150;
constexpr int kRounds = 7;

// Selects the first count entries of the list that name one of serials, as
// Shift+click would.
bool selectInstances(bench::BenchDialog& dlg, const QStringList& serials, int count) {
    tapdeck::qt::DeviceListView& list = dlg.window().deviceList();
    QItemSelection selection;
    int selected = 0;
    const auto& entries = list.entries();
    for (std::size_t row = 0; row < entries.size() && selected < count; ++row) {
        if (!serials.contains(tapdeck::qt::toQString(entries[row])))
            continue;
        const QModelIndex index = list.model()->index(static_cast<int>(row), 0);
        selection.select(index, index);
        ++selected;
    }
    list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    return static_cast<int>(dlg.dialog().selection().size()) == count;
}

double timeMs(const std::function<void()>& work) {
    return bench::timeOf([&] {
               work();
               bench::settle();
           })
        .wallMs;
}

} // namespace

int main(int argc, char** argv) {
    bench::Toolkit toolkit(argc, argv);
    auto simulator = std::make_unique<DeviceSimulator>(
        SimulatedInstances{.count = 64, .delayMs = kDeviceDelayMs});
    DeviceSimulator& taps = *simulator;
    if (!taps.ok()) {
        std::fprintf(stderr, "several bench: %s\n", qPrintable(taps.error()));
        return 1;
    }
    QTemporaryDir work;
    const QString adb = QStandardPaths::findExecutable(QStringLiteral("adb"));
    if (adb.isEmpty() || !work.isValid() ||
        !QFile::link(adb, work.filePath(QStringLiteral("adb.exe"))) ||
        !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "several bench: no working folder with adb.exe\n");
        return 1;
    }
    bench::BenchDialog dlg;
    qobject_cast<QLineEdit*>(dlg.window().control(tapdeck::kTapXId))->setText(QStringLiteral("1"));
    qobject_cast<QLineEdit*>(dlg.window().control(tapdeck::kTapYId))->setText(QStringLiteral("2"));
    dlg.dialog().refreshList();

    std::printf("\n== several instances: broadcast tap, %d ms device-side cost a tap ==\n",
                kDeviceDelayMs);
    bool allMet = true;
    for (const auto& [count, target] : {std::pair{16, 1.2}, std::pair{64, 1.6}}) {
        bench::Samples one;
        bench::Samples broadcast;
        bench::Samples inTurn;
        for (int round = 0; round < kRounds; ++round) {
            if (!selectInstances(dlg, taps.serials(), 1))
                return 1;
            one.add(timeMs([&] { dlg.dialog().tap(); }));
            if (!selectInstances(dlg, taps.serials(), count))
                return 1;
            broadcast.add(timeMs([&] { dlg.dialog().tap(); }));
            // Today's way: each instance selected and tapped in turn.
            inTurn.add(timeMs([&] {
                for (int i = 0; i < count; ++i) {
                    dlg.window().deviceList().selectionModel()->clear();
                    selectInstances(dlg, QStringList{taps.serial(i)}, 1);
                    dlg.dialog().tap();
                }
            }));
        }
        if (!dlg.messages().empty()) {
            std::fprintf(stderr, "several bench: a tap failed: %s\n",
                         tapdeck::encodeUtf8Lossy(dlg.messages().front()).c_str());
            return 1;
        }
        const double ratio = broadcast.median() / one.median();
        allMet = allMet && ratio <= target;
        std::printf("N = %2d: broadcast %.1f ms, one tap %.1f ms, %d in turn %.1f ms\n", count,
                    broadcast.median(), one.median(), count, inTurn.median());
        std::printf("RESULT several broadcast tap N=%d / one tap ratio %.3f (target <= %.1f) %s\n",
                    count, ratio, target, bench::verdict(ratio <= target));
        std::printf("RESULT several broadcast tap N=%d / %d taps in turn ratio %.3f\n", count,
                    count, broadcast.median() / inTurn.median());
    }
    // Every tap of every side reached its instance.
    for (int i = 0; i < 64; ++i) {
        if (!taps.requestLog(i).contains(QStringLiteral(":input tap 1 2\n"))) {
            std::fprintf(stderr, "several bench: instance %d was never tapped\n", i);
            return 1;
        }
    }

    simulator.reset();

    // The capture: the dialog's, which streams, against the three commands
    // of old run bare, on the same instance and image; with no device-side
    // cost, and with the cost a screencap takes on the device.
    std::printf("\n== capture of a 1080 x 2400 screen: one stream / three commands ==\n");
    for (const int delay : {0, kDeviceDelayMs}) {
        DeviceSimulator screen(
            {.count = 1, .sizes = QStringLiteral("1080x2400"), .delayMs = delay});
        if (!screen.ok()) {
            std::fprintf(stderr, "several bench: %s\n", qPrintable(screen.error()));
            return 1;
        }
        dlg.dialog().refreshList();
        if (!selectInstances(dlg, screen.serials(), 1))
            return 1;
        const QByteArray image = screen.servedImage();
        const auto adbRun = [&](const QStringList& arguments) {
            return screen.adb(QStringList{QStringLiteral("-s"), screen.serial()} + arguments);
        };
        bench::Samples streamed;
        bench::Samples threeCommands;
        for (int round = 0; round < kRounds * 2; ++round) {
            QFile::remove(QStringLiteral("screen.bmp"));
            streamed.add(timeMs([&] { dlg.dialog().capture(); }));
            QFile captured(QStringLiteral("screen.bmp"));
            if (!captured.open(QIODevice::ReadOnly) || captured.readAll() != image) {
                std::fprintf(stderr, "several bench: the streamed capture is not the image\n");
                return 1;
            }
            threeCommands.add(timeMs([&] {
                adbRun({QStringLiteral("shell"), QStringLiteral("screencap"), QStringLiteral("-p"),
                        QStringLiteral("/sdcard/screen.bmp")});
                adbRun({QStringLiteral("pull"), QStringLiteral("/sdcard/screen.bmp"),
                        QStringLiteral("pulled.png")});
                adbRun({QStringLiteral("shell"), QStringLiteral("rm"),
                        QStringLiteral("/sdcard/screen.bmp")});
            }));
            QFile pulled(QStringLiteral("pulled.png"));
            if (!pulled.open(QIODevice::ReadOnly) || pulled.readAll() != image) {
                std::fprintf(stderr, "several bench: the pulled capture is not the image\n");
                return 1;
            }
        }
        const double ratio = streamed.median() / threeCommands.median();
        std::printf("device-side cost %d ms: stream %.1f ms, three commands %.1f ms (%zu bytes)\n",
                    delay, streamed.median(), threeCommands.median(),
                    static_cast<std::size_t>(image.size()));
        if (delay == 0) {
            allMet = allMet && ratio <= 0.5;
            std::printf("RESULT several capture stream / three commands ratio %.3f (target <= 0.5) "
                        "%s\n",
                        ratio, bench::verdict(ratio <= 0.5));
        } else {
            std::printf("RESULT several capture stream / three commands with a %d ms screencap "
                        "ratio %.3f (no target)\n",
                        delay, ratio);
        }
    }
    return allMet ? 0 : 2;
}
