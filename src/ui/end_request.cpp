/*
 * Holds one process-wide flag, initially false, that callers set and read.
 */
#include "ui/end_request.h"

namespace ui {

namespace {
bool g_bEndRequested = false;
}  // namespace

bool EndRequested() {
    return g_bEndRequested;
}

void SetEndRequested(bool requested) {
    g_bEndRequested = requested;
}

}  // namespace ui
