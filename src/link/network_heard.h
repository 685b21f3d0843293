// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// Told on the window thread whenever a list rebuild hears a network instrument's serial number,
// so a window can learn that an instrument joined without asking it anything itself.
class NetworkHeard : public QObject {
    Q_OBJECT

public:
    static NetworkHeard& Get();

signals:
    // slot: the connection slot (its nAccepted tells this connection from an earlier one);
    // record: the serial number's name record.
    void serialHeard(int slot, int record, const QString& serial);
};
