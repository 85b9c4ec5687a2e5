#include "platform/qt/DeviceListView.h"

#include "platform/qt/QtText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QItemSelectionModel>

#include <malloc.h>

namespace tapdeck::qt {

namespace {
// Lists this long are emptied at once, so that their memory is free while
// the next listing is read.
constexpr std::size_t kLargeList = 10'000;
} // namespace

void DeviceListModel::setEntries(std::vector<Text> entries) {
    // Dropping this many small strings leaves the allocator holding their
    // memory in scattered free chunks; it is handed back to the system.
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
    if (entries.empty() && !m_model.entries().empty() && m_model.entries().size() < kLargeList) {
        emptyWhenNextHandling();
        return;
    }
    if (m_emptyPending) {
        m_emptyPending = false;
        QCoreApplication::instance()->removeEventFilter(this);
    }
    if (entries != m_model.entries())
        m_model.setEntries(std::move(entries));
    clearSelectionQuietly();
}

const std::vector<Text>& DeviceListView::entries() const {
    static const std::vector<Text> none;
    return m_emptyPending ? none : m_model.entries();
}

void DeviceListView::clearSelectionQuietly() {
    m_quiet = true;
    selectionModel()->clear();
    m_quiet = false;
}

// The old rows stay in the model until the window handles its next event of
// any kind (painting, input, timers), so nothing can see or act on them; the
// posted event makes sure that comes.
void DeviceListView::emptyWhenNextHandling() {
    if (m_emptyPending)
        return;
    m_emptyPending = true;
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void DeviceListView::emptyNow() {
    m_emptyPending = false;
    QCoreApplication::instance()->removeEventFilter(this);
    m_model.setEntries({});
    clearSelectionQuietly();
}

bool DeviceListView::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application only while emptying waits.
    if (m_emptyPending)
        emptyNow();
    return QListView::eventFilter(watched, event);
}

int DeviceListView::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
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
