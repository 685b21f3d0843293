/*
 * Turns template units into pixels: DialogFont picks a font sized for the screen, DialogBaseUnits
 * measures it, and MapDialogRect scales rectangle edges by the result through MulDiv.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return 0;
    }
    // The product needs 64 bits, and rounding works on magnitudes: -7 * 1 / 2 gives (7 + 1) / 2 =
    // 4, returned as -4.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = std::abs(static_cast<std::int64_t>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QFont DialogFont(const char* faceName, int pointSize) {
    QString family = QString::fromLatin1(faceName != nullptr ? faceName : "");
    if (family.isEmpty() || family == QLatin1String("Arial") ||
        family.startsWith(QLatin1String("MS Shell Dlg"))) {
        family = QStringLiteral("Liberation Sans");
    }
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    int dpi = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
    }
    // 8 points at 96 dpi give 768 / 72, rounded to 11 pixels; Qt accepts only sizes above zero.
    font.setPixelSize(std::max(1, MulDiv(pointSize, dpi, 72)));
    return font;
}

BaseUnits DialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Width / 26 is twice the average of 52 letters; adding 1 before halving rounds it: 390 gives
    // 15, then 8.
    return BaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

Rect MapDialogRect(const Rect& r, BaseUnits units) {
    return Rect{MulDiv(r.left, units.x, 4), MulDiv(r.top, units.y, 8), MulDiv(r.right, units.x, 4),
                MulDiv(r.bottom, units.y, 8)};
}

}  // namespace ui
