#pragma once
// What the in-process benchmarks share: the toolkit, a dialog built the way
// the tests build theirs, timing, and medians.

#include "app/TapdeckDlg.h"

#include <QApplication>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace bench {

// The QApplication for the whole run, offscreen unless QT_QPA_PLATFORM says
// otherwise, set up as the program's own entry sets it up.
class Toolkit {
public:
    Toolkit(int& argc, char** argv);

private:
    std::unique_ptr<QApplication> m_app;
};

// A main dialog with plain panes in place of the browser and a web host that
// is never contacted, created as OnInitDialog leaves it and shown; nullptr
// when it could not be created.
[[nodiscard]] std::unique_ptr<CTapdeckDlg> makeDialog();

// Handles what a call left queued (layout, painting) until nothing is left,
// so that it is counted with that call and not with the next one.
void settle();

// CPU time this thread has used so far, in milliseconds: what the program
// itself spends, without the children it waits for or the time it waits.
[[nodiscard]] double threadCpuMs();

struct Timing {
    double wallMs = 0.0;
    double cpuMs = 0.0; // this thread's only
};

// Wall and thread CPU time of one call.
template <typename Action> Timing timeOf(Action&& action) {
    const double cpuStart = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    action();
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            threadCpuMs() - cpuStart};
}

[[nodiscard]] double medianOf(std::vector<double> values);

class Samples {
public:
    void add(double value) { m_values.push_back(value); }
    [[nodiscard]] std::size_t size() const { return m_values.size(); }
    [[nodiscard]] const std::vector<double>& values() const { return m_values; }
    [[nodiscard]] double median() const { return medianOf(m_values); }
    [[nodiscard]] double mean() const;

private:
    std::vector<double> m_values;
};

// "met" or "MISSED", for the summary lines.
[[nodiscard]] const char* verdict(bool met);

} // namespace bench
