#pragma once
// The device list: single selection, no sorting, entries kept as the core
// hands them over and turned into display text only for the rows painted, so
// a listing of a million lines fills and paints at once.

#include "core/text/Text.h"

#include <QAbstractListModel>
#include <QListView>
#include <vector>

namespace tapdeck::qt {

class DeviceListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<Text> entries);
    [[nodiscard]] const std::vector<Text>& entries() const { return m_entries; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Text> m_entries;
};

class DeviceListView final : public QListView {
    Q_OBJECT
public:
    explicit DeviceListView(QWidget* parent);

    // Replaces the entries; nothing is selected after, and no notice is sent.
    // Emptying a short list takes effect on the screen when the window next
    // handles anything: a refresh that lists the same devices again before
    // then leaves the list as it was and costs no layout or painting.
    void setEntries(std::vector<Text> entries);
    [[nodiscard]] const std::vector<Text>& entries() const;
    // The selected row, or -1.
    [[nodiscard]] int selectedRow() const;

signals:
    // The user picked another entry (never sent for the program's changes).
    void userSelectionChanged();

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearSelectionQuietly();
    void emptyWhenNextHandling();
    void emptyNow();

    DeviceListModel m_model;
    bool m_quiet = false;
    bool m_emptyPending = false;
};

} // namespace tapdeck::qt
