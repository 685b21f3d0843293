#pragma once

// The rules for the values an operator gives, the same in the window, quorvelctl and the
// service: a factor's text and an instrument's name. Each says what is wrong in a message the
// operator can act on; nothing that breaks a rule is sent or stored.

#include <QString>

#include <cstddef>
#include <string_view>

#include "protocol/command_set.h"

namespace quorvel {

enum class FactorProblem { kNone, kEmpty, kNotANumber, kBeyondRange };

// A factor's text: one number (blanks around it aside) that single precision, the precision of
// every factor, holds. "inf", "nan" and 1e39 are refused: the instrument would get "inf".
FactorProblem CheckFactorText(std::string_view text);

// The Factors page's refusal: "Offset: 1e39 is beyond what the instrument can hold: it is not
// written." Empty for kNone.
QString FactorRefusal(cmd::Factor factor, std::string_view text, FactorProblem problem);

// What a name record keeps and the Connection page lets be typed.
inline constexpr std::size_t kNameChars = 19;

// What is wrong with a name for an instrument, by the Connection page's rules: not empty, at
// most kNameChars characters, Latin-1 letters only (what the name table keeps) and no control
// character (a carriage return, a tab...). Empty when the name may be stored; otherwise which
// rule it breaks, and where.
QString NameProblem(const QString& name);

// "U+000D (a carriage return) at character 3": a character and its place (from 1), as the
// refusals of names and Wi-Fi texts say it.
QString CharacterAt(QChar c, qsizetype index);

}  // namespace quorvel
