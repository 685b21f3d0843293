// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

#include "config/configuration.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace config {

// The instrument's values beside a file's (or a history snapshot's), every value in a row and the
// differences marked. Comparing only shows them; loading asks whether to write the differences.
class CompareDialog : public QDialog {
    Q_OBJECT

public:
    enum class Purpose { Compare, Load };
    enum Column { kMarkColumn, kValueColumn, kInstrumentColumn, kWantedColumn, kColumnCount };

    // origin: where the wanted values come from ("/home/op/pump.json", "the history entry of
    // ..."), heading: their column's heading ("File", "Snapshot"); readProblems: what could not
    // be read from the instrument.
    CompareDialog(Purpose purpose, const Configuration& instrument, const QStringList& readProblems,
                  const Configuration& wanted, const QString& origin, const QString& heading,
                  QWidget* parent = nullptr);

    QTableWidget* Table() const { return m_table; }
    // The button that writes (Load with differences only), for tests.
    QPushButton* WriteButton() const { return m_write; }

private:
    QTableWidget* m_table = nullptr;
    QPushButton* m_write = nullptr;
    int m_differences = 0;
};

// "KV-10231 (Pump house)".
QString InstrumentText(const Identity& id);

}  // namespace config
