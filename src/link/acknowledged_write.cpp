/*
 * Retries a write until the instrument acknowledges it, and answers from the global link's flags
 * whether a page may poll, has to end or has an instrument to talk to.
 */
#include "link/acknowledged_write.h"

#include "link/instrument_link.h"
#include "platform/ui_seam.h"

namespace pages {

bool WriteAcknowledged(InstrumentExchange& link, std::string_view frame) {
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (link.SendCommand(frame, 1) == 1) {
            return true;
        }
    }
    return false;
}

bool PollAllowed() {
    const CInstrumentLink* link = g_pInstrumentLink;
    return link != nullptr && !link->m_bBusy && !link->m_bHold && !link->m_bEnding && !InLinkWait();
}

bool EndAsked() {
    {
        const LinkWaitScope noPolls;
        quorvel::Ui().PumpMessages(0);
    }
    // Read after the pump: a message dispatched there may have changed the pointer or m_bEnding.
    const CInstrumentLink* link = g_pInstrumentLink;
    return link == nullptr || link->m_bEnding;
}

CInstrumentLink* ConnectedLink() {
    CInstrumentLink* link = g_pInstrumentLink;
    return link != nullptr && (g_bPortOpen || link->m_bNetwork != 0) ? link : nullptr;
}

}  // namespace pages
