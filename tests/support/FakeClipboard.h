/*
 * Stands in for the platform clipboard in tests. Each call appends its name to calls, and
 * refuseOpen and refuseData make Open or SetText fail.
 */
#pragma once
// A clipboard that logs each call and can refuse to open or to take the data.

#include "platform/Clipboard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class FakeClipboard final : public platform::Clipboard {
public:
    bool refuseOpen = false;
    bool refuseData = false;

    QStringList calls;
    bool isOpen = false;
    // Starts non-empty, so a test can tell whether Empty ran or what a refused SetText left
    // behind.
    QByteArray block = "earlier content";

    bool Open() override {
        calls << QStringLiteral("Open");
        isOpen = !refuseOpen;
        return isOpen;
    }
    void Empty() override {
        calls << QStringLiteral("Empty");
        block.clear();
    }
    bool SetText(const QByteArray& data) override {
        calls << QStringLiteral("SetText");
        if (refuseData)
            return false;
        block = data;
        return true;
    }
    void Close() override {
        calls << QStringLiteral("Close");
        isOpen = false;
    }
};
