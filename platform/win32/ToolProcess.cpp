#include "platform/win32/ToolProcess.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tapdeck::win32 {

namespace {

// The one kind of stop a stopped tool reports.
constexpr UINT kStoppedExitCode = 1;

// A job whose processes end when its last handle closes. A process that asks
// to leave it may: a tool's long-lived server started that way outlives each
// run, as it would without the job.
KernelHandle makeJob(DWORD limits) {
    KernelHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION information{};
    information.BasicLimitInformation.LimitFlags = limits;
    if (job && !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &information,
                                        sizeof(information)))
        job.reset();
    return job;
}

struct AttributeListDeleter {
    void operator()(PPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
};
using AttributeList =
    std::unique_ptr<std::remove_pointer_t<PPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

// Limits inheritance to handles: whatever else is inheritable in the program
// at that moment stays behind.
AttributeList inheritOnly(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto* const raw =
        static_cast<PPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!raw)
        return nullptr;
    if (!InitializeProcThreadAttributeList(raw, 1, 0, &size)) {
        HeapFree(GetProcessHeap(), 0, raw);
        return nullptr;
    }
    AttributeList list(raw);
    if (!UpdateProcThreadAttribute(raw, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr))
        return nullptr;
    return list;
}

} // namespace

ToolProcess::ToolProcess(const std::wstring& application, std::wstring commandLine,
                         const ToolStreams& streams) {
    // The same handle twice in the list is refused.
    std::vector<HANDLE> inherited;
    for (const HANDLE handle : {streams.input, streams.output, streams.error}) {
        if (handle && std::find(inherited.begin(), inherited.end(), handle) == inherited.end())
            inherited.push_back(handle);
    }
    const AttributeList attributes = inheritOnly(inherited);
    m_job = makeJob(JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK);
    if (!attributes || !m_job) {
        m_startError = GetLastError();
        return;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams.input;
    startup.StartupInfo.hStdOutput = streams.output;
    startup.StartupInfo.hStdError = streams.error;
    startup.lpAttributeList = attributes.get();
    PROCESS_INFORMATION information{};
    // Suspended until it is in the job, so that nothing it starts escapes.
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                        nullptr, &startup.StartupInfo, &information)) {
        m_startError = GetLastError();
        return;
    }
    m_process.reset(information.hProcess);
    const KernelHandle thread(information.hThread);
    // Where the program itself runs in a job that allows no other (before
    // Windows 8), the tool runs without one: only it is stopped at the limit.
    if (!AssignProcessToJobObject(m_job.get(), m_process.get()))
        m_job.reset();
    ResumeThread(thread.get());
}

ToolProcess::~ToolProcess() {
    // Left without finish() or stop() (an exception on the way): the tool
    // does not outlive the run.
    if (m_process && !m_done)
        stop();
}

void ToolProcess::stop() {
    if (m_job)
        TerminateJobObject(m_job.get(), kStoppedExitCode);
    else
        TerminateProcess(m_process.get(), kStoppedExitCode);
    WaitForSingleObject(m_process.get(), INFINITE);
    m_done = true;
}

int ToolProcess::finish() {
    DWORD exitCode = 0;
    GetExitCodeProcess(m_process.get(), &exitCode);
    // Closing the job would end what the tool left running; without the
    // limit the job lets it go on.
    if (m_job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION information{};
        information.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
        SetInformationJobObject(m_job.get(), JobObjectExtendedLimitInformation, &information,
                                sizeof(information));
    }
    m_done = true;
    return static_cast<int>(exitCode);
}

} // namespace tapdeck::win32
