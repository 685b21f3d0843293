#pragma once

#include <QFont>

#include "ui/types.h"

// Dialog units: positions in templates are given in quarters of the dialog font's average
// character width (horizontally) and eighths of its height (vertically), so a dialog grows with
// its font and with the screen's font resolution.
namespace ui {

struct BaseUnits {
    int x = 0;  // average character width in pixels: width of "A".."Z" "a".."z" / 52, rounded
    int y = 0;  // character height in pixels
};

// number * numerator / denominator, rounded half away from zero; 0 for a zero denominator.
int MulDiv(int number, int numerator, int denominator);

// The font a template names, at its point size for the screen's logical resolution. "Arial" is
// Liberation Sans (the same metrics); "MS Shell Dlg" is the same sans serif.
QFont DialogFont(const char* faceName, int pointSize);

BaseUnits DialogBaseUnits(const QFont& font);

// Each edge on its own: x edges * units.x / 4, y edges * units.y / 8.
Rect MapDialogRect(const Rect& dialogUnits, BaseUnits units);

}  // namespace ui
