/*
 * Sets up the benchmarks and measures them: Toolkit builds the QApplication, BenchDialog wires the
 * main dialog over one of two runners and shows it, and free functions run a bare child process,
 * read memory from /proc/self/status, put adb into a temporary folder, select listed instances,
 * drain the event queue, read thread CPU time and take medians and means.
 */
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QItemSelection>
#include <QStandardPaths>

#include "platform/qt/DeviceListView.h"
#include "platform/qt/QtText.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <numeric>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace bench {

Toolkit::Toolkit(int& argc, char** argv) {
    // Only an unset or empty variable is replaced, so a platform the caller names wins; both it
    // and the attribute must be in place before the QApplication is built, which reads them at
    // construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's own entry sets it up.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    m_app = std::make_unique<QApplication>(argc, argv);
}

// m_runner binds to m_channelRunner or m_processRunner, and m_dialog takes them by reference, so
// every member named here must be declared before m_runner and m_dialog in the header.
BenchDialog::BenchDialog(Route route)
    : m_window(QIcon()), m_channelRunner({.commands = m_processes,
                                          .toolFiles = m_toolFiles,
                                          .sockets = m_sockets,
                                          .files = m_files,
                                          .wait = m_wait,
                                          .server = tapdeck::adbServerFromEnvironment()}),
      m_runner(route == Route::Channel ? static_cast<tapdeck::ToolRunner&>(m_channelRunner)
                                       : m_processRunner),
      m_dialog({.window = m_window,
                .windowMenu = m_window,
                .runner = m_runner,
                .clipboard = m_clipboard,
                .messages = m_messages,
                .http = m_http,
                .upperBanner = m_window.upperBanner(),
                .lowerBanner = m_window.lowerBanner(),
                .encoding = m_encoding,
                .files = m_files,
                .preview = m_preview,
                .deviceWatch = m_deviceWatch},
               // Not http: no version request.
               {tapdeck::WebHostAddresses::forHost(u"ftp://127.0.0.1:9")}) {
    m_window.bind(m_dialog);
    m_dialog.initialize();
    // Shown, as a user has it: the layout and painting a handler sets off
    // while it waits for adb count too.
    m_window.show();
}

// argv is taken by value so its strings can hand out the mutable char pointers posix_spawn wants;
// they stay valid until the child has been waited for.
int spawnAndWait(const std::string& path, std::vector<std::string> argv, const char* outputFile) {
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is reopened in the child only, truncated each run, so a loop of runs keeps just
    // the last output.
    if (outputFile)
        posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC,
                                         0666);
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, path.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno; any nonzero value means no
    // child exists.
    if (error != 0)
        return -1;
    int status = 0;
    // A wait cut short by a signal is retried; any other failure gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child killed by a signal also gives -1, the same as one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

bool enterWorkingFolder(QTemporaryDir& work) {
    const QString adb = QStandardPaths::findExecutable(QStringLiteral("adb"));
    return !adb.isEmpty() && work.isValid() &&
           QFile::link(adb, work.filePath(QStringLiteral("adb.exe"))) &&
           QDir::setCurrent(work.path());
}

bool selectInstances(BenchDialog& dlg, const QStringList& serials, int count) {
    tapdeck::qt::DeviceListView& list = dlg.window().deviceList();
    QItemSelection selection;
    int selected = 0;
    const auto& entries = list.entries();
    // Rows are taken in list order until count matches are found.
    for (std::size_t row = 0; row < entries.size() && selected < count; ++row) {
        if (!serials.contains(tapdeck::qt::toQString(entries[row])))
            continue;
        const QModelIndex index = list.model()->index(static_cast<int>(row), 0);
        selection.select(index, index);
        ++selected;
    }
    // ClearAndSelect drops any earlier selection; the count is then read back from the dialog, so
    // it checks that the view passed the selection on. With count 16 and only 15 listed, 15 != 16
    // gives false.
    list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    return static_cast<int>(dlg.dialog().selection().size()) == count;
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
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

// For {4, 1, 3, 2}: middle is index 2, nth_element puts 3 there with only smaller values before
// it, whose largest is 2, giving (3 + 2) / 2 = 2.5. An odd size returns the middle value alone.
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
    // An empty sample gives 0.0, as medianOf does.
    if (m_values.empty())
        return 0.0;
    return std::accumulate(m_values.begin(), m_values.end(), 0.0) /
           static_cast<double>(m_values.size());
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace bench
