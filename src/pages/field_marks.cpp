/*
 * Gives a field the look of a written, waiting or refused value, and lets a page act on Esc in it.
 * MarkField starts from the parent's palette and font on each call, so marks replace one another
 * and never add up. OnEscape attaches an event filter to the field.
 */
#include "pages/field_marks.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>
#include <utility>

namespace pages {
namespace {

// A share of 0 gives base and 1 gives tint. White with the refused tint at 0.35 becomes (243, 176,
// 176).
QColor Mix(const QColor& base, const QColor& tint, double share) {
    const auto mix = [share](int a, int b) {
        return static_cast<int>(std::lround(a * (1.0 - share) + b * share));
    };
    return QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()),
                  mix(base.blue(), tint.blue()));
}

class EscapeFilter : public QObject {
public:
    EscapeFilter(QObject* field, std::function<bool()> onEscape)
        : QObject(field), m_onEscape(std::move(onEscape)) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(e);
            // The keypad flag is ignored, but Esc with Shift or Ctrl does not count. m_onEscape
            // stands last so that it runs for a plain Esc only; when it returns false the key goes
            // on to the field.
            if (key->key() == Qt::Key_Escape &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_onEscape()) {
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<bool()> m_onEscape;
};

}  // namespace

void MarkField(QWidget* field, FieldMark mark, const QString& why) {
    if (field == nullptr) {
        return;
    }
    // From the page, so that a mark taken off leaves the field as the page draws it.
    const QWidget* page = field->parentWidget();
    QPalette palette = page != nullptr ? page->palette() : field->palette();
    QFont font = page != nullptr ? page->font() : field->font();
    if (mark != FieldMark::kWritten) {
        // Amber for waiting, red for refused; mixed into the theme's colours, dark ones too.
        const QColor tint = mark == FieldMark::kRefused ? QColor(220, 30, 30) : QColor(255, 190, 0);
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button}) {
            palette.setColor(role, Mix(palette.color(role), tint, 0.35));
        }
        // Not by colour alone.
        font.setItalic(true);
    }
    field->setPalette(palette);
    field->setFont(font);
    field->setAutoFillBackground(mark != FieldMark::kWritten);
    field->setToolTip(why);
    field->setAccessibleDescription(why);
    field->setProperty("fieldMark", static_cast<int>(mark));
}

void OnEscape(QWidget* field, std::function<bool()> onEscape) {
    if (field != nullptr) {
        // The field is the filter's parent and deletes it, so the pointer need not be kept.
        new EscapeFilter(field, std::move(onEscape));
    }
}

}  // namespace pages
