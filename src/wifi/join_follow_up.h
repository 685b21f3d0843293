// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <array>

#include "link/instrument_link.h"

class QLabel;
class QProgressBar;

namespace wifi {

// What an accepted Save & Apply sent, as the follow-up names it.
struct JoinTarget {
    QString instrument;  // as the status line names it: "KV-10231 (USB, COM3)"
    QString name;        // "KV-10231"
    QString serial;
    int record = -1;  // the serial number's name record
    QString ssid;
    bool secured = true;   // a password is needed
    QString securityName;  // "WPA"
    bool internet = false;
    QString networkName;  // "Internet"
    QString remote;       // the router's address or host name ("Internet")
    int basePort = 0;
    // Each slot's accept count before the settings were sent: a connection after them is new.
    std::array<unsigned, kSlotCount> acceptedBefore{};
};

// The accept counts of the link's slots now (all 0 without a link).
std::array<unsigned, kSlotCount> AcceptCounts();

// Follows an instrument after its Wi-Fi settings were accepted, until it is heard over the
// network or the time allowed has passed, and says which (non-modal; the window goes on). It
// only listens to the list rebuilds: nothing is sent to the instrument for it.
class JoinFollowUp : public QDialog {
    Q_OBJECT

public:
    // The Wi-Fi module restarts and joins the router (its address from DHCP included) in well
    // under 20 s; then it needs one beacon (one a second) and the page's next list rebuild.
    static constexpr int kWaitMs = 30000;

    enum class Outcome { Waiting, Joined, NotJoined, KeptEarlierConnection, NotListening };

    // Opens the follow-up over parent, closing an earlier one; it is deleted when closed.
    static JoinFollowUp* Start(const JoinTarget& target, QWidget* parent);
    // The follow-up on screen, or null.
    static JoinFollowUp* Current();
    // Tests shorten the wait (0: kWaitMs again).
    static void SetWaitMsForTests(int ms);

    JoinFollowUp(JoinTarget target, QWidget* parent);

    Outcome outcome() const { return m_outcome; }
    QString text() const;

signals:
    void outcomeChanged();

private:
    void OnSerialHeard(int slot, int record, const QString& serial);
    void OnTimeUp();
    // Whether the connection in slot came after the settings were sent.
    bool NewConnection(int slot) const;
    void ShowProgress();
    void Show(Outcome outcome, const QString& text);
    QString JoinedText(const QString& address) const;
    QString ChecksText() const;
    static bool Listening();
    void PlaceBeside(const QWidget* parent);
    void KeepOnScreen();

    JoinTarget m_target;
    QString m_sent;  // what was sent, above every outcome
    Outcome m_outcome = Outcome::Waiting;
    int m_waitMs = kWaitMs;
    QElapsedTimer m_since;
    QTimer m_deadline;
    QTimer m_tick;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QProgressBar* m_progress = nullptr;
};

}  // namespace wifi
