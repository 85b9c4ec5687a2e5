#pragma once
// The device list: one selection or, where the layout asks, several (Ctrl and
// Shift as in any list), no sorting, entries kept as the core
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
    void setEntries(std::vector<Text> entries);
    [[nodiscard]] const std::vector<Text>& entries() const { return m_model.entries(); }
    // The selected rows, in list order.
    [[nodiscard]] std::vector<int> selectedRows() const;
    // Selects exactly rows (ascending), the first of them current; no notice
    // is sent.
    void selectRows(const std::vector<int>& rows);

signals:
    // The user picked another entry (never sent for the program's changes).
    void userSelectionChanged();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void clearSelectionQuietly();

    DeviceListModel m_model;
    bool m_quiet = false;
};

} // namespace tapdeck::qt
