#pragma once
// One line of adb's device listing: "serial<TAB>state[<TAB>...]".

#include <QByteArrayView>
#include <QString>
#include <optional>

// The serial of a line whose state is exactly "device"; nothing otherwise.
[[nodiscard]] std::optional<QString> readyDeviceSerial(QByteArrayView line);
