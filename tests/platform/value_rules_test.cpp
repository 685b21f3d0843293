// The one set of value rules (platform/value_rules): a factor's text and an instrument's name,
// as the window, quorvelctl and the configuration file all take them.
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "platform/value_rules.h"

namespace {

using quorvel::FactorProblem;

// Item 4: what a float cannot hold is refused, not sent as "inf".
TEST(ValueRules, FactorTexts) {
    const struct {
        const char* text;
        FactorProblem problem;
    } cases[] = {
        {"1.5", FactorProblem::kNone},
        {" -12.25 ", FactorProblem::kNone},
        {"1e38", FactorProblem::kNone},
        {"3.4028235e38", FactorProblem::kNone},  // the largest float, as it reads back
        {"1e39", FactorProblem::kBeyondRange},
        {"-1e39", FactorProblem::kBeyondRange},
        {"3.5e38", FactorProblem::kBeyondRange},
        {"1e400", FactorProblem::kBeyondRange},
        {"inf", FactorProblem::kBeyondRange},
        {"-Infinity", FactorProblem::kBeyondRange},
        {"NaN", FactorProblem::kNotANumber},
        {"abc", FactorProblem::kNotANumber},
        {"1.5x", FactorProblem::kNotANumber},
        {"", FactorProblem::kEmpty},
        {"  ", FactorProblem::kEmpty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quorvel::CheckFactorText(c.text), c.problem);
    }
    EXPECT_EQ(quorvel::FactorRefusal(cmd::Factor::Offset, "1e39", FactorProblem::kBeyondRange),
              QStringLiteral("Offset: 1e39 is beyond what the instrument can hold: it is not "
                             "written."));
    EXPECT_EQ(quorvel::FactorRefusal(cmd::Factor::Offset, "NaN", FactorProblem::kNotANumber),
              QStringLiteral("Offset: \"NaN\" is not a number: it is not written."));
    EXPECT_TRUE(quorvel::FactorRefusal(cmd::Factor::Offset, "1", FactorProblem::kNone).isEmpty());
}

// Item 6: the Connection page's naming rules, with the reason.
TEST(ValueRules, Names) {
    const struct {
        QString name;
        const char* says;  // empty: the name may be stored
    } cases[] = {
        {QStringLiteral("Pump house"), ""},
        {QStringLiteral("Caf\u00e9 7"), ""},
        {QString(19, QLatin1Char('x')), ""},
        {QString(20, QLatin1Char('x')), "at most 19"},
        {QString(300, QLatin1Char('x')), "has 300 characters"},
        {QString(), "empty"},
        {QStringLiteral("Pump\rhouse"), "U+000D (a carriage return) at character 5"},
        {QStringLiteral("Pump\thouse"), "a tab"},
        {QStringLiteral("a\x01"), "U+0001 (a control character) at character 2"},
        {QStringLiteral("x\u0085"), "control character"},
        {QStringLiteral("\u20ac 5"), "Latin-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString problem = quorvel::NameProblem(c.name);
        if (*c.says == '\0') {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.contains(QLatin1String(c.says))) << problem.toStdString();
        }
    }
}

}  // namespace
