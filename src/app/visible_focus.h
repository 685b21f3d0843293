// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

// Makes the keyboard focus visible on every control, in whichever style the application uses:
// some styles draw it only after a key moved the focus, some hardly at all. Wraps the style in
// use; call before the windows are created (and again after the style was changed).
void UseVisibleFocus(QApplication& app);
