// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <optional>
#include <vector>

#include "config/history.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace config {

// An instrument's history, newest first: when, what changed, from where, and whether it was
// written; below, the configuration an entry kept. Restore loads the selected one into the
// instrument that is connected, through the Load path.
class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    enum Column { kTimeColumn, kChangesColumn, kSourceColumn, kResultColumn, kColumnCount };

    // current: the connected instrument, shown first; none: nothing can be restored.
    HistoryDialog(const HistoryStore& store, const std::optional<Identity>& current,
                  QWidget* parent = nullptr);

    // Reads the store again (after a restore added an entry).
    void Reload();
    // Shows this instrument's history (a serial number the store has).
    void ShowInstrument(const std::string& serial);

    QComboBox* Instruments() const { return m_instruments; }
    QTreeWidget* Entries() const { return m_entries; }
    QTableWidget* Snapshot() const { return m_snapshot; }
    QPushButton* RestoreButton() const { return m_restore; }
    const std::vector<HistoryEntry>& Shown() const { return m_shown; }

signals:
    // The operator asked to load this entry's configuration into the connected instrument.
    void restoreRequested(const config::HistoryEntry& entry);

private:
    void FillInstruments();
    void FillEntries();
    void ShowSelected();

    const HistoryStore& m_store;
    std::optional<Identity> m_current;
    std::vector<Identity> m_known;
    std::vector<HistoryEntry> m_shown;
    QComboBox* m_instruments = nullptr;
    QTreeWidget* m_entries = nullptr;
    QTableWidget* m_snapshot = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_restore = nullptr;
};

}  // namespace config
