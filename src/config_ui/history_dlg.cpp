// SPDX-License-Identifier: GPL-3.0-or-later
#include "config_ui/history_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "config_ui/compare_dlg.h"

namespace config {

namespace {

// Lists the recorded changes of one instrument and shows, below, the values kept from before the
// selected change. Data flows one way: the store fills the instrument box, the chosen instrument
// fills the entry list, and the current entry fills the note and the value table. The box and the
// list are tied to their vectors by position alone, so each pair must be refilled together and
// stay in the same order. Refills block the widgets' signals and call the next step themselves.
// Restoring is only requested by signal; nothing here writes to an instrument.
QString When(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

// The store is kept by reference and must outlive the dialog, while the connected instrument is a
// copy taken at opening. Reload comes last because it fills the widgets built before it.
HistoryDialog::HistoryDialog(const HistoryStore& store, const std::optional<Identity>& current,
                             QWidget* parent)
    : QDialog(parent), m_store(store), m_current(current) {
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(tr("Configuration history"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(tr("&Instrument:"), this);
    m_instruments = new QComboBox(this);
    m_instruments->setObjectName(QStringLiteral("instruments"));
    m_instruments->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(m_instruments);
    top->addWidget(label);
    top->addWidget(m_instruments);
    top->addStretch();
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_entries = new QTreeWidget(split);
    m_entries->setObjectName(QStringLiteral("entries"));
    m_entries->setRootIsDecorated(false);
    m_entries->setUniformRowHeights(true);
    m_entries->setColumnCount(kColumnCount);
    m_entries->setHeaderLabels({tr("When"), tr("What changed"), tr("By"), tr("Result")});
    m_entries->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_entries->header()->setStretchLastSection(false);
    // Has to follow the call that sets the mode of all sections, which would otherwise put this
    // column back to the width of its contents.
    m_entries->header()->setSectionResizeMode(kChangesColumn, QHeaderView::Stretch);

    auto* below = new QWidget(split);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    m_note = new QLabel(below);
    m_note->setObjectName(QStringLiteral("entryNote"));
    m_note->setWordWrap(true);
    // Details and messages from the entries are shown literally, even if they contain something
    // that looks like markup.
    m_note->setTextFormat(Qt::PlainText);
    belowLayout->addWidget(m_note);
    m_snapshot = new QTableWidget(0, 2, below);
    m_snapshot->setObjectName(QStringLiteral("snapshot"));
    m_snapshot->setHorizontalHeaderLabels({tr("Value"), tr("Before the change")});
    m_snapshot->verticalHeader()->hide();
    m_snapshot->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_snapshot->setSelectionMode(QAbstractItemView::NoSelection);
    m_snapshot->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_snapshot->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    belowLayout->addWidget(m_snapshot);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role neither accepts nor rejects the dialog, so it stays open after a click and
    // can be reloaded.
    m_restore =
        buttons->addButton(tr("&Restore this configuration..."), QDialogButtonBox::ActionRole);
    m_restore->setObjectName(QStringLiteral("restore"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_restore, &QPushButton::clicked, this, [this] {
        // Gives -1 when no entry is current, which the range check below turns into no request.
        const int row = m_entries->indexOfTopLevelItem(m_entries->currentItem());
        if (row >= 0 && row < static_cast<int>(m_shown.size())) {
            // The entry is passed by reference into m_shown, which Reload replaces: a receiver
            // that reloads must be done with it or hold a copy.
            emit restoreRequested(m_shown[static_cast<std::size_t>(row)]);
        }
    });
    connect(m_instruments, &QComboBox::currentIndexChanged, this, [this] { FillEntries(); });
    connect(m_entries, &QTreeWidget::currentItemChanged, this, [this] { ShowSelected(); });

    resize(760, 680);
    Reload();
}

void HistoryDialog::Reload() {
    // Read before FillInstruments replaces m_known and the box. The serial number, not the index,
    // carries the selection over, since positions may shift. On the first call the box is empty,
    // so the connected instrument is chosen.
    const int index = m_instruments->currentIndex();
    const std::string shown = index >= 0 && index < static_cast<int>(m_known.size())
                                  ? m_known[static_cast<std::size_t>(index)].serial
                                  : (m_current ? m_current->serial : std::string());
    FillInstruments();
    ShowInstrument(shown);
}

void HistoryDialog::FillInstruments() {
    // Clearing and adding items change the current index, which would otherwise run FillEntries on
    // a half-filled box.
    const QSignalBlocker block(m_instruments);
    m_known = m_store.Instruments();
    // The connected instrument first, also before it has a history.
    if (m_current) {
        // Dropping the stored identity before inserting the connected one avoids a duplicate: A,
        // B, C with B connected becomes B, A, C.
        const auto it = std::find_if(m_known.begin(), m_known.end(), [&](const Identity& id) {
            return id.serial == m_current->serial;
        });
        if (it != m_known.end()) {
            m_known.erase(it);
        }
        m_known.insert(m_known.begin(), *m_current);
    }
    m_instruments->clear();
    for (const Identity& id : m_known) {
        QString text = InstrumentText(id);
        if (m_current && id.serial == m_current->serial) {
            text = tr("%1 - connected").arg(text);
        }
        m_instruments->addItem(text);
    }
}

// A serial number that is not found leaves the box's selection as it is. The entries are refilled
// in either case.
void HistoryDialog::ShowInstrument(const std::string& serial) {
    for (std::size_t i = 0; i < m_known.size(); ++i) {
        if (m_known[i].serial == serial) {
            const QSignalBlocker block(m_instruments);
            m_instruments->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    FillEntries();
}

void HistoryDialog::FillEntries() {
    // Without this, clearing the list and setting its current item would call ShowSelected while
    // rows and m_shown may disagree.
    const QSignalBlocker block(m_entries);
    m_entries->clear();
    m_shown.clear();
    const int index = m_instruments->currentIndex();
    if (index >= 0 && index < static_cast<int>(m_known.size())) {
        int unreadable = 0;
        m_shown = m_store.List(m_known[static_cast<std::size_t>(index)].serial, &unreadable);
    }
    for (const HistoryEntry& e : m_shown) {
        // Constructing the item with the tree as parent appends it, so row n stays m_shown[n].
        auto* row = new QTreeWidgetItem(m_entries);
        row->setText(kTimeColumn, When(e.time));
        row->setText(kChangesColumn, Describe(e.changes));
        row->setToolTip(kChangesColumn, Describe(e.changes));
        row->setText(kSourceColumn, SourceLabel(e.source));
        row->setText(kResultColumn, ResultLabel(e.result));
        if (e.result != HistoryEntry::Result::Written) {
            QFont bold = row->font(kResultColumn);
            bold.setBold(true);
            row->setFont(kResultColumn, bold);
        }
    }
    if (m_entries->topLevelItemCount() > 0) {
        m_entries->setCurrentItem(m_entries->topLevelItem(0));
    }
    // Called directly because the signal is blocked, and also needed for an empty list, where no
    // item becomes current.
    ShowSelected();
}

void HistoryDialog::ShowSelected() {
    const int row = m_entries->indexOfTopLevelItem(m_entries->currentItem());
    // Drops the previous entry's cells first, so the early return below leaves an empty table.
    m_snapshot->setRowCount(0);
    if (row < 0 || row >= static_cast<int>(m_shown.size())) {
        m_note->setText(m_shown.empty() ? tr("No changes have been recorded for this instrument.")
                                        : QString());
        m_restore->setEnabled(false);
        return;
    }
    const HistoryEntry& e = m_shown[static_cast<std::size_t>(row)];
    // One arg call with three texts replaces the markers in a single pass, so a "%1" inside a
    // description stays as it is.
    QString note = tr("%1: %2 (%3)").arg(When(e.time), Describe(e.changes), SourceLabel(e.source));
    // A run from 10:00:00 with its last write at 10:00:40 gets this extra line; one whose two
    // times are equal does not.
    if (e.lastWrite.isValid() && e.lastWrite != e.time) {
        note += QLatin1Char('\n') + tr("Last write of this run: %1").arg(When(e.lastWrite));
    }
    if (!e.detail.isEmpty()) {
        note += QLatin1Char('\n') + e.detail;
    }
    // What was written is listed only when something was not, with "nothing" standing in for an
    // empty list.
    if (!e.notWritten.empty()) {
        note +=
            QLatin1Char('\n') + tr("Written: %1. Not written: %2.")
                                    .arg(e.written.empty() ? tr("nothing") : ItemList(e.written),
                                         ItemList(e.notWritten));
    }
    if (!e.message.isEmpty()) {
        note += QLatin1Char('\n') + e.message;
    }
    m_note->setText(note);
    // The table has a row for each item of AllItems, not just the changed ones, which are
    // highlighted below.
    const std::vector<Item>& items = AllItems();
    m_snapshot->setRowCount(static_cast<int>(items.size()));
    for (int r = 0; r < static_cast<int>(items.size()); ++r) {
        const Item& item = items[static_cast<std::size_t>(r)];
        auto* name = new QTableWidgetItem(Label(item));
        auto* value = new QTableWidgetItem(DisplayText(item, ValueText(e.before, item)));
        const bool changed = std::any_of(e.changes.begin(), e.changes.end(),
                                         [&](const Change& c) { return c.item == item; });
        if (changed) {
            for (QTableWidgetItem* cell : {name, value}) {
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
                cell->setBackground(QColor(255, 236, 179));
            }
        }
        // The table takes ownership of both cells, and the next setRowCount(0) deletes them.
        m_snapshot->setItem(r, 0, name);
        m_snapshot->setItem(r, 1, value);
    }
    m_snapshot->resizeRowsToContents();
    // Any connected instrument will do, even if the entry belongs to another one; the tooltip
    // names the one that would receive the values.
    const bool restorable = m_current.has_value();
    m_restore->setEnabled(restorable);
    m_restore->setToolTip(restorable ? tr("Loads this configuration into %1, through the same "
                                          "comparison and confirmation as a file.")
                                           .arg(InstrumentText(*m_current))
                                     : tr("Connect an instrument to restore a configuration."));
}

}  // namespace config
