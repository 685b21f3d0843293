#pragma once

#include <net/if.h>

#include <cstring>

namespace listener_test {

// True when loopback is the only network interface, i.e. we run inside a namespace of our own
// where nothing we send can leave the machine.
inline bool OnlyLoopback() {
    struct if_nameindex* names = ::if_nameindex();
    if (names == nullptr) {
        return false;
    }
    bool onlyLo = true;
    for (struct if_nameindex* n = names; n->if_index != 0; ++n) {
        onlyLo = onlyLo && std::strcmp(n->if_name, "lo") == 0;
    }
    ::if_freenameindex(names);
    return onlyLo;
}

}  // namespace listener_test
