// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The utility's main window as it starts on a simulated instrument: made, shown, and left once
// it has connected the instrument and shows the Readings page.

#include <cstdint>
#include <cstdio>

#include "app/quorvel_dlg.h"
#include "link/instrument_link.h"
#include "platform/clock.h"
#include "ui/pump.h"

namespace bench {

// False, after a message, when the window could not be made or did not connect within 15 s.
inline bool StartConnected(CQuorvelDlg& main) {
    if (!main.Create(nullptr)) {
        std::fprintf(stderr, "cannot create the main window\n");
        return false;
    }
    main.ShowWindow(true);
    const std::int64_t deadline = quorvel::NowMs() + 15000;
    while (!(g_bPortOpen && main.m_tabHost.m_nCurPage == CMyTabControl::kReadings)) {
        if (quorvel::NowMs() > deadline) {
            std::fprintf(stderr, "the window did not connect the simulated instrument\n");
            return false;
        }
        ui::PumpMessages(10);
    }
    return true;
}

}  // namespace bench
