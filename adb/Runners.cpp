// The command table and the two ways of running a line.

#include "app/TapdeckDlg.h"
#include "platform/CommandLine.h"
#include "platform/ProcessRunner.h"

void CTapdeckDlg::InitCommands() {
    m_strSerial.clear();
    m_strAdb = QString::fromUtf16(kAdbToolName);
    for (const char16_t* tail : kCommandTails)
        m_commands.push_back(QString::fromUtf16(tail));
    m_strVersion = QString::fromUtf16(kProgramVersion);
    m_staticVersion.SetWindowText(m_strVersion);
}

void CTapdeckDlg::composeCommand(CommandIndex index, const QString& argumentText) {
    const auto serial = index == CMD_DEVICES ? std::nullopt : std::optional<QString>(m_strSerial);
    m_strCommand = composeCommandLine(m_strAdb, serial, m_commands.at(index), argumentText);
}

// The listing goes through the shell for its "> result.txt".
void CTapdeckDlg::RunShellCommand() {
    platform::runShellLine(m_strCommand, m_options.commandTimeLimit);
}

// The tool itself, from the current directory only, with the line split back
// into the arguments it was composed from; a tool that does not start, or is
// stopped at the time limit, is passed over like any other failed run.
void CTapdeckDlg::RunAdbCommand() {
    platform::runProgram(QStringLiteral("./adb.exe"), platform::splitCommandLine(m_strCommand),
                         m_options.commandTimeLimit);
}
