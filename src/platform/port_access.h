#pragma once

#include <string>

#include "platform/serial_line.h"

namespace quorvel {

// The line that follows "Port no longer available" when the port is there but cannot be opened:
// the group whose members may open it, or that another program holds it. Empty for every other
// failure.
std::string PortAccessHint(OpenFailure failure, const std::string& devicePath);

}  // namespace quorvel
