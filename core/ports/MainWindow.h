#pragma once
// The main dialog's window as its behaviour reads and changes it. Changes the
// program makes send no selection notice back.

#include "core/text/Text.h"

#include <cstddef>
#include <vector>

namespace tapdeck {

class MainWindow {
public:
    virtual ~MainWindow() = default;

    virtual void setVersionText(TextView text) = 0;

    // Replaces the device list's entries, in order; nothing is selected after.
    virtual void setDevices(std::vector<Text> serials) = 0;
    // Selects exactly these entries (positions in list order, ascending),
    // and nothing else.
    virtual void selectRows(const std::vector<std::size_t>& rows) = 0;
    // The selected entries' positions in list order (0 is the first entry);
    // empty when none is selected.
    [[nodiscard]] virtual std::vector<std::size_t> selectedRows() const = 0;

    [[nodiscard]] virtual Text tapXText() const = 0;
    [[nodiscard]] virtual Text tapYText() const = 0;
    virtual void setTapTexts(TextView x, TextView y) = 0;
    // Puts the keyboard focus into the control with that id.
    virtual void focusControl(int id) = 0;

    // Runs the About box modally over the window; toolLine tells which adb
    // is in use.
    virtual void runAboutBox(TextView toolLine) = 0;
    // Ends the window's modal run; the program then ends.
    virtual void close() = 0;
};

} // namespace tapdeck
