// SPDX-License-Identifier: GPL-3.0-or-later
#include "wifi/join_follow_up.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "link/discovery.h"
#include "link/network_heard.h"
#include "link/peer_address.h"
#include "protocol/protocol.h"

namespace wifi {
namespace {

// The follow-up window now open, if any. The QPointer turns null by itself once that window is
// deleted, so Current gives null after a close has run its course instead of a dangling pointer.
QPointer<JoinFollowUp> g_current;
// Zero or less selects kWaitMs. The constructor reads this once, so a change affects only windows
// started afterwards.
int g_waitMsForTests = 0;

// Serves both as the tick interval and as the divisor that turns elapsed time into the bar's
// value. The bar's maximum comes from Seconds, which divides by 1000 on its own, so the two must
// stay in the same unit.
constexpr int kTickMs = 1000;

// Rounds up: 1500 ms gives 2, and 1 ms gives 1. A very short wait therefore still yields a maximum
// above 0; a QProgressBar with the range 0 to 0 would show a busy indicator instead of progress.
int Seconds(int ms) {
    return (ms + 999) / 1000;
}

}  // namespace

// Snapshot to be kept as JoinTarget::acceptedBefore. It has to be taken before the settings are
// sent: a connection they bring would otherwise already be counted, and NewConnection would take
// it for an old one.
std::array<unsigned, kSlotCount> AcceptCounts() {
    std::array<unsigned, kSlotCount> counts{};
    for (std::size_t slot = 0; slot < counts.size(); ++slot) {
        counts[slot] = AcceptCount(static_cast<int>(slot));
    }
    return counts;
}

// Replaces a follow-up still open, so one join is followed at a time. The new window deletes
// itself when closed, so a caller that keeps the returned pointer must allow for it becoming
// invalid.
JoinFollowUp* JoinFollowUp::Start(const JoinTarget& target, QWidget* parent) {
    if (g_current != nullptr) {
        g_current->close();
    }
    auto* followUp = new JoinFollowUp(target, parent);
    followUp->setAttribute(Qt::WA_DeleteOnClose);
    // Deletion on close is deferred to the event loop, so the previous window may still exist
    // here. Its later destruction does not clear g_current, which by then refers to the new one.
    g_current = followUp;
    followUp->PlaceBeside(parent);
    followUp->show();
    followUp->raise();
    followUp->activateWindow();
    return followUp;
}

JoinFollowUp* JoinFollowUp::Current() {
    return g_current.data();
}

void JoinFollowUp::SetWaitMsForTests(int ms) {
    g_waitMsForTests = ms;
}

JoinFollowUp::JoinFollowUp(JoinTarget target, QWidget* parent)
    : QDialog(parent), m_target(std::move(target)) {
    setObjectName(QStringLiteral("joinFollowUp"));
    setWindowTitle(tr("Wi-Fi Setup"));
    setModal(false);
    m_waitMs = g_waitMsForTests > 0 ? g_waitMsForTests : kWaitMs;

    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("joinText"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("joinProgress"));
    m_progress->setRange(0, Seconds(m_waitMs));
    m_progress->setFormat(tr("%v s of %m s"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* message = new QHBoxLayout;
    message->addWidget(m_icon, 0, Qt::AlignTop);
    message->addWidget(m_text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(message);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);
    // Ties the window's size to its size hint, so it grows and shrinks with the text and the
    // progress bar. KeepOnScreen relies on this.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Direct: the address is read while the rebuild that heard the instrument still holds it.
    connect(&NetworkHeard::Get(), &NetworkHeard::serialHeard, this, &JoinFollowUp::OnSerialHeard);
    // Running out ends only the waiting, not the watching: serialHeard stays connected, so a late
    // join still changes the outcome.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &JoinFollowUp::OnTimeUp);
    connect(&m_tick, &QTimer::timeout, this, &JoinFollowUp::ShowProgress);
    m_since.start();

    m_sent = tr("The Wi-Fi settings were sent to %1: network \"%2\", %3, port %4.")
                 .arg(m_target.instrument, m_target.ssid, m_target.networkName)
                 .arg(m_target.basePort);
    // Without a listener no timer starts, as there is nothing to wait for. This outcome, like
    // Waiting below, is announced inside the constructor, before a caller can connect to
    // outcomeChanged, so callers must read the first state themselves.
    if (!Listening()) {
        Show(Outcome::NotListening,
             tr("Quorvel is not listening for network instruments, so the instrument cannot "
                "connect to it: Wi-Fi was not in use when Quorvel started, or port %1 could not "
                "be used.\nEnd Quorvel and start it again; the instrument then connects with the "
                "settings just sent.")
                 .arg(cmd::ListenPortFor(m_target.basePort)));
        return;
    }
    m_deadline.start(m_waitMs);
    m_tick.start(kTickMs);
    Show(Outcome::Waiting,
         tr("Waiting for it to join that network and connect to Quorvel (at most %1 s)...")
             .arg(Seconds(m_waitMs)));
}

// Below the main window where the screen has room, so the list it talks about stays in view.
void JoinFollowUp::PlaceBeside(const QWidget* parent) {
    if (parent == nullptr) {
        return;
    }
    const QRect frame = parent->window()->frameGeometry();
    const QScreen* screen = parent->screen();
    const QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
    // QRect::bottom is top + height - 1: a frame at 100 with height 400 ends at 499, and this
    // window starts at 500. Without a screen, room is empty and contains nothing, so the window is
    // not moved.
    QRect wanted(QPoint(frame.left(), frame.bottom() + 1), sizeHint());
    if (room.contains(wanted)) {
        move(wanted.topLeft());
    }
}

// The list of checks makes the window taller: it moves up rather than run off the screen.
void JoinFollowUp::KeepOnScreen() {
    if (!isVisible() || screen() == nullptr) {
        return;
    }
    // Applies the pending layout now; otherwise frameGeometry would still give the height from
    // before the text changed.
    layout()->activate();
    const QRect room = screen()->availableGeometry();
    const int overflow = frameGeometry().bottom() - room.bottom();
    if (overflow > 0) {
        // With the room ending at 1079 and the frame at 1129, the overflow is 50 and y goes from
        // 700 to 650. The lower limit keeps the top edge in view when the window is taller than
        // the room.
        move(x(), std::max(room.top(), y() - overflow));
    }
}

QString JoinFollowUp::text() const {
    return m_text->text();
}

bool JoinFollowUp::Listening() {
    const CInstrumentLink* link = g_pInstrumentLink;
    return link != nullptr && link->m_pListenerThread != nullptr &&
           link->m_pListenerThread->GetExitCode() == ListenerThread::kStillActive;
}

// A match on either the record or the serial is enough. Joined is final, while every other outcome
// can still turn into it. The slot range is checked here because NewConnection indexes an array
// with it unchecked.
void JoinFollowUp::OnSerialHeard(int slot, int record, const QString& serial) {
    const CInstrumentLink* link = g_pInstrumentLink;
    if (m_outcome == Outcome::Joined || link == nullptr || slot < 0 || slot >= kSlotCount ||
        (record != m_target.record && serial != m_target.serial)) {
        return;
    }
    if (!NewConnection(slot)) {
        return;  // not what the new settings brought
    }
    // A deadline left running would later let OnTimeUp overwrite the Joined outcome.
    m_deadline.stop();
    m_tick.stop();
    Show(Outcome::Joined, JoinedText(QString::fromStdString(SlotPeerAddress(slot))));
}

// Compares for inequality, so several reconnects count as well and a wrapped counter does no harm:
// 3 before and 3 now is the earlier connection, 4 is a new one. The slot must lie in
// 0..kSlotCount-1.
bool JoinFollowUp::NewConnection(int slot) const {
    return AcceptCount(slot) != m_target.acceptedBefore[static_cast<std::size_t>(slot)];
}

// Tells two cases apart: the instrument still holds a connection accepted before the settings were
// sent, or no such connection is found. Neither stops the window from listening for a new one.
void JoinFollowUp::OnTimeUp() {
    m_tick.stop();
    ShowProgress();
    // As the last list rebuild found it: the window asks the instrument nothing for this.
    int earlierSlot = -1;
    const CInstrumentLink* link = g_pInstrumentLink;
    for (const InstrumentEntry& entry : g_instruments) {
        const int slot = entry.nPortOrSlot;
        // The order matters: the slot range is tested before the slot indexes m_slots and
        // acceptedBefore. If several entries match, the last one supplies the address shown.
        if (entry.bNetwork == 1 && entry.nNameIndex == m_target.record && link != nullptr &&
            slot >= 0 && slot < kSlotCount && link->m_slots[slot].bInUse.load() != 0 &&
            !NewConnection(slot)) {
            earlierSlot = slot;
        }
    }
    if (earlierSlot >= 0) {
        Show(Outcome::KeptEarlierConnection,
             tr("%1 is still connected over Wi-Fi from %2 with the connection it had before the "
                "settings were sent, and has not connected anew within %3 s: the new settings "
                "are not confirmed yet.\nSwitch the instrument off and on again to try them; "
                "this window keeps watching and says so here when it connects.")
                 .arg(m_target.name, QString::fromStdString(SlotPeerAddress(earlierSlot)))
                 .arg(Seconds(m_waitMs)));
        return;
    }
    Show(Outcome::NotJoined,
         tr("%1 has not connected over the network within %2 s (the time its Wi-Fi module "
            "takes to restart and join the router, address included, and to hear Quorvel's "
            "beacon, sent once a second).\n\nCheck:\n%3\n\nThis window keeps watching and "
            "says so here when the instrument connects.")
             .arg(m_target.name)
             .arg(Seconds(m_waitMs))
             .arg(ChecksText()));
}

// Fits the list to the target: the password is mentioned only for a secured network, and port
// forwarding only for a join over the internet. The UDP port is the base port itself, while the
// TCP port is derived from it by ListenPortFor.
QString JoinFollowUp::ChecksText() const {
    QStringList checks;
    checks << (m_target.secured
                   ? tr("the network name \"%1\" and its password, exactly as the router has "
                        "them (letter case counts)")
                   : tr("the network name \"%1\", exactly as the router has it (letter case "
                        "counts)"))
                  .arg(m_target.ssid);
    checks << tr("the security type, %1: the router's must be the same").arg(m_target.securityName);
    const int tcpPort = cmd::ListenPortFor(m_target.basePort);
    if (m_target.internet) {
        checks << tr("the router's address or host name, %1, and that the routers of both sides "
                     "forward UDP port %2 and TCP port %3")
                      .arg(m_target.remote)
                      .arg(m_target.basePort)
                      .arg(tcpPort);
    } else {
        checks << tr(
            "that the instrument's router and this computer are on the same network, "
            "and that it passes multicast");
    }
    checks << tr("that this computer's firewall lets in TCP port %1 and lets out UDP port %2 "
                 "(README: \"Network ports and the firewall\")")
                  .arg(tcpPort)
                  .arg(m_target.basePort);
    checks << tr(
        "Quorvel listens with the network settings it had when it started: after "
        "changing the port number or the network, end Quorvel and start it again");
    // The separator puts a bullet before each item except the first, which gets its own here. Two
    // checks a and b become "• a;", a new line, and "• b.".
    return QStringLiteral("\u2022 ") + checks.join(QStringLiteral(";\n\u2022 ")) + QLatin1Char('.');
}

QString JoinFollowUp::JoinedText(const QString& address) const {
    return tr("%1 joined the network \"%2\" and is connected to Quorvel over Wi-Fi from %3.\n"
              "It is listed in the Connection page once more, as a Wi-Fi instrument.")
        .arg(m_target.name, m_target.ssid, address);
}

void JoinFollowUp::ShowProgress() {
    // Whole seconds, rounded down: 1700 ms shows 1. The cap is needed because QProgressBar ignores
    // a value above its maximum, so a late tick would leave the bar short of its end.
    m_progress->setValue(
        std::min(m_progress->maximum(), static_cast<int>(m_since.elapsed() / kTickMs)));
}

// Outcome changes pass through here, so state, icon, text and bar stay in step. The position is
// corrected after the text and the bar, since both alter the height, and the signal goes last so
// that receivers find the new state complete.
void JoinFollowUp::Show(Outcome outcome, const QString& text) {
    m_outcome = outcome;
    const QStyle::StandardPixmap icon = outcome == Outcome::Joined || outcome == Outcome::Waiting
                                            ? QStyle::SP_MessageBoxInformation
                                            : QStyle::SP_MessageBoxWarning;
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
    m_text->setText(m_sent + QStringLiteral("\n\n") + text);
    m_progress->setVisible(outcome == Outcome::Waiting);
    KeepOnScreen();
    emit outcomeChanged();
}

}  // namespace wifi
