// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include "link/instrument_link.h"

// Told on the window thread whenever a list rebuild hears a network instrument's serial number,
// so a window can learn that an instrument joined without asking it anything itself.
class NetworkHeard : public QObject {
    Q_OBJECT

public:
    static NetworkHeard& Get();

signals:
    // slot: the connection slot (its AcceptCount tells this connection from an earlier one);
    // record: the serial number's name record.
    void serialHeard(int slot, int record, const QString& serial);
};

// Raised by the listener at every accept into a slot (any thread; a plain counter, so the
// listener never makes the object above): a connection that came after a moment is told from
// one that was already there in the same slot.
void NoteAccepted(int slot);
unsigned AcceptCount(int slot);
