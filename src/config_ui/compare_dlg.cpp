// SPDX-License-Identifier: GPL-3.0-or-later
#include "config_ui/compare_dlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace config {

namespace {

// Builds the dialog that sets an instrument's values beside wanted ones. The constructor does all
// the work in order: the header with the origin, the table from what Compare returns, then the
// summary and the buttons. The count of differing rows gathered while the table is filled decides
// the wording of the summary and whether a write button appears. The dialog writes nothing to the
// instrument itself; the caller learns the answer from the accepted or rejected result.
QString Latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QTableWidgetItem* Cell(const QString& text) {
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return cell;
}

}  // namespace

QString InstrumentText(const Identity& id) {
    // A name that is empty or only repeats the serial number is left out, so the text never reads
    // "KV-10231 (KV-10231)".
    if (id.name.empty() || id.name == id.serial) {
        return Latin1(id.serial);
    }
    return QStringLiteral("%1 (%2)").arg(Latin1(id.serial), Latin1(id.name));
}

CompareDialog::CompareDialog(Purpose purpose, const Configuration& instrument,
                             const QStringList& readProblems, const Configuration& wanted,
                             const QString& origin, const QString& heading, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("compareDialog"));
    setWindowTitle(purpose == Purpose::Load ? tr("Load configuration") : tr("Compare with file"));

    auto* layout = new QVBoxLayout(this);
    const QString wantedTime =
        wanted.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // All five texts go into one arg call, which replaces the markers in a single pass. In chained
    // calls a "%2" inside a path or a name would be taken for a marker.
    auto* header = new QLabel(
        tr("Instrument: %1, read just now.\nCompared with: %2\n(values of %3, %4, by %5)")
            .arg(InstrumentText(instrument.instrument), origin, InstrumentText(wanted.instrument),
                 wantedTime, wanted.utility),
        this);
    // Names and paths are shown as they are; with automatic detection, text that looks like markup
    // would be rendered.
    header->setTextFormat(Qt::PlainText);
    header->setWordWrap(true);
    layout->addWidget(header);
    // The serial number alone decides; a different name on the same instrument gives no notice.
    if (wanted.instrument.serial != instrument.instrument.serial) {
        auto* other = new QLabel(tr("These values come from another instrument."), this);
        other->setObjectName(QStringLiteral("otherInstrument"));
        QFont bold = other->font();
        bold.setBold(true);
        other->setFont(bold);
        layout->addWidget(other);
    }

    const std::vector<Difference> differences = Compare(instrument, wanted);
    m_table = new QTableWidget(static_cast<int>(differences.size()), kColumnCount, this);
    m_table->setObjectName(QStringLiteral("comparison"));
    m_table->setHorizontalHeaderLabels({QString(), tr("Value"), tr("Instrument"), heading});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    int row = 0;
    for (const Difference& d : differences) {
        // A value missing on either side cannot be judged equal, so the row is set in grey italics
        // unless Compare marks it as differing.
        const bool unknown = !d.instrument || !d.wanted;
        QString wantedText = DisplayText(d.item, d.wanted);
        // The dereference below relies on Compare setting limited only where a wanted value is
        // present.
        if (d.limited) {
            wantedText = tr("%1 (written as %2, its limit)")
                             .arg(wantedText, Latin1(WrittenText(d.item.factor, *d.wanted)));
        }
        // The cells follow the order of the Column enum: mark, value, instrument, wanted. A new
        // column needs its place in both, and in the header labels.
        QTableWidgetItem* cells[kColumnCount] = {
            Cell(d.differs ? QStringLiteral("≠") : QString()), Cell(Label(d.item)),
            Cell(DisplayText(d.item, d.instrument)), Cell(wantedText)};
        for (int c = 0; c < kColumnCount; ++c) {
            QTableWidgetItem* cell = cells[c];
            if (d.differs) {
                QFont f = cell->font();
                f.setBold(true);
                cell->setFont(f);
                cell->setBackground(QColor(255, 236, 179));
                cell->setToolTip(tr("The instrument holds another value."));
            } else if (unknown) {
                QFont f = cell->font();
                f.setItalic(true);
                cell->setFont(f);
                cell->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            }
            // The table takes ownership of the cell.
            m_table->setItem(row, c, cell);
        }
        m_differences += d.differs ? 1 : 0;
        ++row;
    }
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    // The minimum height is the header, both frame edges and all the rows, so the table shows in
    // full without scrolling. A header of 24, a frame of 1 and three rows of 30 give 24 + 2 + 90 =
    // 116 pixels. It has to follow resizeRowsToContents, which settles the row heights.
    int height = m_table->horizontalHeader()->height() + 2 * m_table->frameWidth();
    for (int r = 0; r < m_table->rowCount(); ++r) {
        height += m_table->rowHeight(r);
    }
    m_table->setMinimumHeight(height);
    m_table->setMinimumWidth(m_table->horizontalHeader()->length() + 2 * m_table->frameWidth() +
                             40);
    layout->addWidget(m_table);

    // English plurals are chosen here, as the utility ships no English translation file.
    QString summary = m_differences == 0   ? tr("The instrument holds these values.")
                      : m_differences == 1 ? tr("1 value differs.")
                                           : tr("%n values differ.", nullptr, m_differences);
    if (!readProblems.isEmpty()) {
        summary += QLatin1Char('\n') + readProblems.join(QLatin1Char('\n'));
    }
    auto* footer = new QLabel(summary, this);
    footer->setObjectName(QStringLiteral("summary"));
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    layout->addWidget(footer);

    auto* buttons = new QDialogButtonBox(this);
    // Writing is offered only when there is something to write and no value failed to be read. In
    // the other cases m_write stays null and Close, which has the reject role, is the sole button,
    // so no button can accept the dialog.
    if (purpose == Purpose::Load && m_differences > 0 && readProblems.isEmpty()) {
        m_write =
            buttons->addButton(m_differences == 1 ? tr("Write 1 value")
                                                  : tr("Write %n values", nullptr, m_differences),
                               QDialogButtonBox::AcceptRole);
        m_write->setObjectName(QStringLiteral("write"));
        m_write->setDefault(true);
        buttons->addButton(QDialogButtonBox::Cancel);
    } else {
        buttons->addButton(QDialogButtonBox::Close);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace config
