// Acting on many simulated instances at once. A broadcast tap to N instances,
// each with a fixed device-side cost, against one instance's tap and against
// N taps one after another; and a capture that streams the screen against
// the three commands of old (screencap to a file, pull, remove), on the same
// instance and image. Each comparison takes turns within every round, so that
// drift falls on both sides alike. The tapped instances are the native
// stand-in (NativeDevice.cpp): as with real instances, what they spend per
// command is not taken from the two cores the program and adb's server share.

#include "BenchSupport.h"
#include "core/dialogs/ControlIds.h"
#include "platform/qt/DeviceListView.h"
#include "platform/qt/QtText.h"
#include "support/DeviceSimulator.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kDeviceDelayMs = 150;
constexpr int kRounds = 7;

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
    auto simulator = std::make_unique<DeviceSimulator>(SimulatedInstances{
        .count = 64, .delayMs = kDeviceDelayMs, .program = QStringLiteral(TAPDECK_NATIVE_DEVICE)});
    DeviceSimulator& taps = *simulator;
    if (!taps.ok()) {
        std::fprintf(stderr, "several bench: %s\n", qPrintable(taps.error()));
        return 1;
    }
    QTemporaryDir work;
    if (!bench::enterWorkingFolder(work)) {
        std::fprintf(stderr, "several bench: no working folder with adb.exe\n");
        return 1;
    }
    // The program's CPU time so far, every thread's, in milliseconds.
    const auto processCpuMs = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    };
    bool allMet = true;
    struct Route {
        bench::Route route;
        const char* name;
        double target16;
        double target64;
        bool inTurnToo;
    };
    // adb processes as before the channel, with their own targets; then the
    // program talking to adb's server itself.
    for (const Route& route : {Route{bench::Route::Processes, "processes", 1.2, 1.6, true},
                               Route{bench::Route::Channel, "server", 1.05, 1.15, false}}) {
        bench::BenchDialog dlg(route.route);
        qobject_cast<QLineEdit*>(dlg.window().control(tapdeck::kTapXId))
            ->setText(QStringLiteral("1"));
        qobject_cast<QLineEdit*>(dlg.window().control(tapdeck::kTapYId))
            ->setText(QStringLiteral("2"));
        dlg.dialog().refreshList();

        std::printf(
            "\n== several instances by %s: broadcast tap, %d ms device-side cost a tap ==\n",
            route.name, kDeviceDelayMs);
        for (const auto& [count, target] :
             {std::pair{16, route.target16}, std::pair{64, route.target64}}) {
            bench::Samples one;
            bench::Samples broadcast;
            bench::Samples inTurn;
            bench::Samples cpuPerInstance;
            for (int round = 0; round < kRounds; ++round) {
                if (!bench::selectInstances(dlg, taps.serials(), 1))
                    return 1;
                one.add(timeMs([&] { dlg.dialog().tap(); }));
                if (!bench::selectInstances(dlg, taps.serials(), count))
                    return 1;
                const double cpuBefore = processCpuMs();
                broadcast.add(timeMs([&] { dlg.dialog().tap(); }));
                cpuPerInstance.add((processCpuMs() - cpuBefore) / count);
                if (!route.inTurnToo)
                    continue;
                // Today's way: each instance selected and tapped in turn.
                inTurn.add(timeMs([&] {
                    for (int i = 0; i < count; ++i) {
                        dlg.window().deviceList().selectionModel()->clear();
                        bench::selectInstances(dlg, QStringList{taps.serial(i)}, 1);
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
            std::printf("N = %2d: broadcast %.1f ms, one tap %.1f ms\n", count, broadcast.median(),
                        one.median());
            std::printf("RESULT several %s broadcast tap N=%d / one tap ratio %.3f (target <= "
                        "%.2f) %s\n",
                        route.name, count, ratio, target, bench::verdict(ratio <= target));
            std::printf("RESULT several %s broadcast tap N=%d program CPU per instance %.3f ms\n",
                        route.name, count, cpuPerInstance.median());
            if (route.inTurnToo)
                std::printf("RESULT several %s broadcast tap N=%d / %d taps in turn ratio %.3f\n",
                            route.name, count, count, broadcast.median() / inTurn.median());
        }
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
        // Made after the simulator, which names its own adb server's port.
        bench::BenchDialog dlg(bench::Route::Processes);
        bench::BenchDialog channelDlg(bench::Route::Channel);
        dlg.dialog().refreshList();
        if (!bench::selectInstances(dlg, screen.serials(), 1))
            return 1;
        const QByteArray image = screen.servedImage();
        const auto adbRun = [&](const QStringList& arguments) {
            return screen.adb(QStringList{QStringLiteral("-s"), screen.serial()} + arguments);
        };
        bench::Samples streamed;
        bench::Samples threeCommands;
        bench::Samples overServer;
        bench::Samples bareStream;
        channelDlg.dialog().refreshList();
        if (!bench::selectInstances(channelDlg, screen.serials(), 1))
            return 1;
        const std::string serial = screen.serial().toStdString();
        for (int round = 0; round < kRounds * 2; ++round) {
            if (delay == 0) {
                // The program talking to adb's server, against the same
                // stream by a bare adb with its output on the file.
                QFile::remove(QStringLiteral("screen.bmp"));
                overServer.add(timeMs([&] { channelDlg.dialog().capture(); }));
                QFile captured(QStringLiteral("screen.bmp"));
                if (!captured.open(QIODevice::ReadOnly) || captured.readAll() != image) {
                    std::fprintf(stderr, "several bench: the capture over the server is not the "
                                         "image\n");
                    return 1;
                }
                if (!channelDlg.channelInUse()) {
                    std::fprintf(stderr, "several bench: the capture did not go to adb's server "
                                         "straight\n");
                    return 1;
                }
                bareStream.add(timeMs([&] {
                    bench::spawnAndWait("./adb.exe",
                                        {"adb.exe", "-s", serial, "exec-out", "screencap", "-p"},
                                        "bare.png");
                }));
            }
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
            const double serverRatio = overServer.median() / bareStream.median();
            std::printf("over the server %.1f ms, a bare adb exec-out %.1f ms\n",
                        overServer.median(), bareStream.median());
            allMet = allMet && serverRatio <= 0.9;
            std::printf("RESULT several capture over the server / bare adb exec-out ratio %.3f "
                        "(target <= 0.9) %s\n",
                        serverRatio, bench::verdict(serverRatio <= 0.9));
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
