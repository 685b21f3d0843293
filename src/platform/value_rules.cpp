/*
 * Judges text typed by the operator and words the refusals. For a factor the two steps are
 * separate: CheckFactorText classifies the text and FactorRefusal turns that class into a
 * translated sentence. For a name, NameProblem does both at once and calls CharacterAt to describe
 * the offending character. An empty string means there is nothing to refuse. No state is kept
 * between calls.
 */
#include "platform/value_rules.h"

#include <QCoreApplication>

#include <cmath>
#include <string>

namespace quorvel {

namespace {

// Halfway between the largest float and the next power of two: from here on a value rounds to
// infinity in single precision.
constexpr double kSingleOverflow = 0x1.ffffffp127;

// The size is passed along because a string_view need not end in a NUL.
QString FromLatin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

FactorProblem CheckFactorText(std::string_view text) {
    if (text.find_first_not_of(" \t") == std::string_view::npos) {
        return FactorProblem::kEmpty;
    }
    if (!cmd::IsWholeNumber(text)) {
        // What a float shows for such a value, typed back: no number the instrument can hold.
        QString word = FromLatin1(text).trimmed().toLower();
        // One sign at most is dropped: "-INF" becomes "inf" and is beyond range, while "+-inf" and
        // "nan" are not numbers.
        if (word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-'))) {
            word.remove(0, 1);
        }
        return word == QLatin1String("inf") || word == QLatin1String("infinity")
                   ? FactorProblem::kBeyondRange
                   : FactorProblem::kNotANumber;
    }
    // The negated comparison also refuses a NaN, for which every ordering test is false. The limit
    // itself is refused too, since that tie rounds to infinity.
    if (!(std::fabs(cmd::ParseNumber(text)) < kSingleOverflow)) {
        return FactorProblem::kBeyondRange;
    }
    return FactorProblem::kNone;
}

QString FactorRefusal(cmd::Factor factor, std::string_view text, FactorProblem problem) {
    const QString name = QCoreApplication::translate("CFactors", cmd::Info(factor).name);
    switch (problem) {
        case FactorProblem::kEmpty:
            return QCoreApplication::translate("CFactors", "%1 is empty: it is not written.")
                .arg(name);
        case FactorProblem::kNotANumber:
            // Both values go into one arg() call, so a "%2" within the typed text is shown as
            // typed and not taken for a place marker.
            return QCoreApplication::translate("CFactors",
                                               "%1: \"%2\" is not a number: it is not written.")
                .arg(name, FromLatin1(text));
        case FactorProblem::kBeyondRange:
            return QCoreApplication::translate(
                       "CFactors",
                       "%1: %2 is beyond what the instrument can hold: it is not written.")
                .arg(name, FromLatin1(text));
        case FactorProblem::kNone:
            break;
    }
    return {};
}

QString CharacterAt(QChar c, qsizetype index) {
    // Padded to four hex digits, then upper-cased: a carriage return is 13, so "000d" and finally
    // "U+000D".
    const QString code = QStringLiteral("U+%1")
                             .arg(static_cast<uint>(c.unicode()), 4, 16, QLatin1Char('0'))
                             .toUpper();
    QString what;
    switch (c.unicode()) {
        case u'\r':
            what = QCoreApplication::translate("ValueRules", "a carriage return");
            break;
        case u'\n':
            what = QCoreApplication::translate("ValueRules", "a line feed");
            break;
        case u'\t':
            what = QCoreApplication::translate("ValueRules", "a tab");
            break;
        case 0:
            what = QCoreApplication::translate("ValueRules", "a NUL byte");
            break;
        default:
            // Printing a control character raw could garble the message, so it is only named; its
            // code still identifies it.
            what = c.category() == QChar::Other_Control
                       ? QCoreApplication::translate("ValueRules", "a control character")
                       : QStringLiteral("\"%1\"").arg(c);
            break;
    }
    return QCoreApplication::translate("ValueRules", "%1 (%2) at character %3")
        .arg(code, what)
        .arg(index + 1);
}

QString NameProblem(const QString& name) {
    if (name.isEmpty()) {
        return QCoreApplication::translate("ValueRules", "The name is empty.");
    }
    // The first offending character ends the check, before the length is looked at: a 25-character
    // name with a tab at index 3 is refused for the tab, "at character 4".
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.unicode() > 0xFF) {
            return QCoreApplication::translate("ValueRules",
                                               "The name has %1, which the name table cannot "
                                               "keep: only Latin-1 letters.")
                .arg(CharacterAt(c, i));
        }
        if (c.category() == QChar::Other_Control) {
            return QCoreApplication::translate("ValueRules",
                                               "The name has %1: a name holds no control "
                                               "characters.")
                .arg(CharacterAt(c, i));
        }
    }
    // Past the loop every character fits one Latin-1 byte, so size() is also the byte count: 19
    // passes, 20 is refused.
    if (static_cast<std::size_t>(name.size()) > kNameChars) {
        return QCoreApplication::translate("ValueRules",
                                           "The name has %1 characters; at most %2 are kept.")
            .arg(name.size())
            .arg(kNameChars);
    }
    return {};
}

}  // namespace quorvel
