// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/visible_focus.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

class VisibleFocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameFocusRect) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            // Some styles frame an edit with the focus no differently from one without.
            if (element == PE_PanelLineEdit && (option->state & State_HasFocus) != 0) {
                QStyleOptionFocusRect ring;
                ring.QStyleOption::operator=(*option);
                drawPrimitive(PE_FrameFocusRect, &ring, painter, widget);
            }
            return;
        }
        // Always, and clearly: a solid ring in the highlight colour, two pixels wide where the
        // scale allows it, inside the rectangle the control asked for.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPen pen(option->palette.color(QPalette::Active, QPalette::Highlight));
        pen.setWidthF(option->rect.height() >= 12 ? 2.0 : 1.0);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const qreal inset = pen.widthF() / 2;
        painter->drawRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset));
        painter->restore();
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        // Buttons and tabs: some styles draw their focus only after a key moved it, or not at
        // all; the ring is drawn over whatever they did.
        const bool framed = element == CE_PushButton || element == CE_CheckBox ||
                            element == CE_RadioButton || element == CE_TabBarTab;
        if (framed && (option->state & State_HasFocus) != 0) {
            QStyleOptionFocusRect ring;
            ring.QStyleOption::operator=(*option);
            const int inset = element == CE_PushButton ? 3 : 1;
            ring.rect = option->rect.adjusted(inset, inset, -inset, -inset);
            drawPrimitive(PE_FrameFocusRect, &ring, painter, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // Not every style shows the focus of a slider or a list.
        if ((control == CC_Slider || control == CC_ComboBox) &&
            (option->state & State_HasFocus) != 0) {
            QStyleOptionFocusRect ring;
            ring.QStyleOption::operator=(*option);
            ring.rect = option->rect;
            drawPrimitive(PE_FrameFocusRect, &ring, painter, widget);
        }
    }
};

}  // namespace

void UseVisibleFocus(QApplication& /*app*/) {
    if (dynamic_cast<VisibleFocusStyle*>(QApplication::style()) != nullptr) {
        return;
    }
    const QString name = QApplication::style()->name();
    // The application takes the style, and the proxy the base style.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    QApplication::setStyle(new VisibleFocusStyle(QStyleFactory::create(name)));
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
