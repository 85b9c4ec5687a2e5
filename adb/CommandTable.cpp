/*
 * Joins the tool name, an optional quoted "-s" serial, a command tail and argument text into one
 * command line.
 */
#include "adb/CommandTable.h"

#include "platform/CommandLine.h"

QString composeCommandLine(const QString& tool, const std::optional<QString>& serial,
                           const QString& tail, const QString& argumentText) {
    QString line = tool;
    if (serial)
        line += QStringLiteral(" -s ") + platform::quoteArgument(*serial);
    return line + tail + argumentText;
}
