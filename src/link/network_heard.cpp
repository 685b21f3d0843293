// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/network_heard.h"

NetworkHeard& NetworkHeard::Get() {
    static NetworkHeard instance;
    return instance;
}
