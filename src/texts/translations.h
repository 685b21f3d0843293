#pragma once

#include <QStringList>

// The interface's language. The texts are written in English; a translation (a Qt Linguist file,
// translations/quorvel_<lang>.ts, built into the utility) and Qt's own translation for its dialog
// buttons and menus (from the system's Qt translations) are installed for another language.
namespace res {

enum class Language { English, Italian };

// The language the interface shows now (English until SetLanguage chose another).
Language CurrentLanguage();

// The first of the user's interface languages, most wanted first (QLocale::uiLanguages(), read
// from LANGUAGE, LC_ALL, LC_MESSAGES and LANG), that the utility speaks; English if none.
Language ChooseLanguage(const QStringList& uiLanguages);

// Shows the interface in language from now on (windows built later). Returns false when its
// translation could not be loaded: the interface stays English. Qt's own texts stay English
// where the system has no Qt translation (Debian: qt6-translations-l10n).
bool SetLanguage(Language language);

// What start-up does: the language chosen from the environment.
Language UseSystemLanguage();

}  // namespace res
