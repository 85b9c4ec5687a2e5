#include "platform/qt/DeviceListView.h"

#include "platform/qt/QtText.h"

#include <QItemSelectionModel>
#include <algorithm>

#include <malloc.h>

namespace tapdeck::qt {

namespace {
// Dropping a list this long leaves the allocator holding its memory in
// scattered free chunks, which are handed back to the system.
constexpr std::size_t kLargeList = 10'000;
} // namespace

void DeviceListModel::setEntries(std::vector<Text> entries) {
    const bool droppingLarge = m_entries.size() >= kLargeList;
    beginResetModel();
    // The old entries are freed here, not kept in capacity.
    std::vector<Text>(std::move(entries)).swap(m_entries);
    endResetModel();
    if (droppingLarge)
        ::malloc_trim(0);
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return toQString(m_entries[static_cast<std::size_t>(index.row())]);
}

DeviceListView::DeviceListView(QWidget* parent) : QListView(parent), m_model(this) {
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_quiet)
            emit userSelectionChanged();
    });
}

void DeviceListView::setEntries(std::vector<Text> entries) {
    clearSelectionQuietly();
    m_model.setEntries(std::move(entries));
    clearSelectionQuietly();
}

void DeviceListView::clearSelectionQuietly() {
    m_quiet = true;
    selectionModel()->clear();
    m_quiet = false;
}

std::vector<int> DeviceListView::selectedRows() const {
    // By ranges: all of a million entries selected is one range, not a
    // million indexes.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DeviceListView::selectRows(const std::vector<int>& rows) {
    // Runs of neighbours as one range each, as the user's own picks are.
    QItemSelection selection;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        selection.select(m_model.index(rows[i]), m_model.index(rows[last]));
        i = last + 1;
    }
    m_quiet = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Arrow keys and Shift go on from the first kept entry.
    selectionModel()->setCurrentIndex(rows.empty() ? QModelIndex() : m_model.index(rows.front()),
                                      QItemSelectionModel::NoUpdate);
    m_quiet = false;
}

void DeviceListView::focusInEvent(QFocusEvent* event) {
    const bool hadCurrent = currentIndex().isValid();
    QListView::focusInEvent(event);
    // Qt makes the first entry current on focus; without a selection that
    // would make the next arrow key skip it.
    if (!hadCurrent && !selectionModel()->hasSelection()) {
        m_quiet = true;
        selectionModel()->clearCurrentIndex();
        m_quiet = false;
    }
}

} // namespace tapdeck::qt
