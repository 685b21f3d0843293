#pragma once

namespace ui {

// Whether End was asked for in the main window (it may still wait for a handler, or be ending):
// nothing new may start on the link. The main window keeps it; window thread only.
bool EndRequested();
void SetEndRequested(bool requested);

}  // namespace ui
