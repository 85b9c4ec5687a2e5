#pragma once
// Starting an outside program and waiting for it. While it runs the window
// keeps painting and shows a busy cursor; the user's clicks and keys wait in
// the queue until the caller has returned.

#include <QString>
#include <QStringList>
#include <chrono>

namespace platform {

enum class RunOutcome {
    Finished,   // ended by itself, whatever its exit status
    NotStarted, // could not be started
    TimedOut,   // passed the time limit; it and what it started were killed
};

// Starts the file at program (no search along PATH) with arguments, the
// first being the program's own name, inheriting the standard streams.
RunOutcome runProgram(const QString& program, const QStringList& arguments,
                      std::chrono::milliseconds timeLimit);

// Runs line through /bin/sh; a command name is looked for in the current
// directory before PATH.
RunOutcome runShellLine(const QString& line, std::chrono::milliseconds timeLimit);

} // namespace platform
