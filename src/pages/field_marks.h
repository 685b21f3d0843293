#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace pages {

// How a value field stands against the instrument.
enum class FieldMark {
    kWritten,    // shows what the instrument holds, as far as the utility knows
    kUnwritten,  // changed by the operator, written when the page is left
    kRefused,    // changed to something the instrument cannot be given: never written
};

// Tints the field (and sets its tooltip) so that the operator sees what is not yet written; the
// text says why to a screen reader as well.
void MarkField(QWidget* field, FieldMark mark, const QString& why = {});

// Calls onEscape when Esc is pressed in the field; when it returns true the key is taken,
// otherwise Esc goes on as before.
void OnEscape(QWidget* field, std::function<bool()> onEscape);

}  // namespace pages
