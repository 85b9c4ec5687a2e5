#include "BenchSupport.h"

#include "platform/Application.h"
#include "platform/ControlRegistry.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <ctime>
#include <numeric>

namespace bench {

Toolkit::Toolkit(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareToolkit();
    m_app = std::make_unique<QApplication>(argc, argv);
}

std::unique_ptr<CTapdeckDlg> makeDialog() {
    platform::registerControlClass(CWebBrowser2::clsid(),
                                   [](QWidget* parent) { return new QWidget(parent); });
    TapdeckDlgOptions options;
    // Not http: no version request, so no box can stop the run.
    options.webHost = WebHostAddresses::forHost(QStringLiteral("ftp://127.0.0.1:9"));
    auto dlg = std::make_unique<CTapdeckDlg>(nullptr, options);
    if (!dlg->Create())
        return nullptr;
    // Shown, as a user has it: the layout and painting a handler sets off
    // while it waits for adb count too.
    dlg->show();
    return dlg;
}

void settle() {
    // Returns as soon as nothing is pending; the bound only guards a loop
    // that never empties.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10'000);
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2.0;
}

double Samples::mean() const {
    if (m_values.empty())
        return 0.0;
    return std::accumulate(m_values.begin(), m_values.end(), 0.0) /
           static_cast<double>(m_values.size());
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace bench
