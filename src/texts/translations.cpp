/*
 * Keeps one process-wide record of the interface language and of the QTranslator objects installed
 * for it. SetLanguage takes the old translators out, falls back to English, and records the new
 * language only once the utility's own translation is installed. UseSystemLanguage feeds it the
 * choice made from the system's language list.
 */
#include "texts/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace res {
namespace {

struct Installed {
    Language language = Language::English;
    std::unique_ptr<QTranslator> own;  // the utility's texts
    std::unique_ptr<QTranslator> qt;   // Qt's (message box buttons, edit menus)
};

Installed& State() {
    static Installed installed;
    return installed;
}

void Remove(std::unique_ptr<QTranslator>& translator) {
    if (translator != nullptr) {
        // Qt holds just a pointer to an installed translator, so it is taken out before the object
        // is destroyed.
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
}

}  // namespace

Language CurrentLanguage() {
    return State().language;
}

Language ChooseLanguage(const QStringList& uiLanguages) {
    // The order of the list decides: German, Italian, English gives Italian, because German is
    // passed over and Italian comes before English.
    for (const QString& name : uiLanguages) {
        switch (QLocale(name).language()) {
            case QLocale::English:
                return Language::English;
            case QLocale::Italian:
                return Language::Italian;
            default:
                break;  // not spoken here: the user's next choice
        }
    }
    return Language::English;
}

bool SetLanguage(Language language) {
    Installed& state = State();
    Remove(state.own);
    Remove(state.qt);
    state.language = Language::English;
    if (language == Language::English) {
        return true;
    }
    // The utility's translations are built into it (resource prefix /i18n).
    auto own = std::make_unique<QTranslator>();
    if (!own->load(QLocale(QLocale::Italian), QStringLiteral("quorvel"), QStringLiteral("_"),
                   QStringLiteral(":/i18n")) ||
        !QCoreApplication::installTranslator(own.get())) {
        return false;
    }
    state.own = std::move(own);
    auto qt = std::make_unique<QTranslator>();
    // Qt's own texts are optional: if they fail to load, state.qt stays null and the switch still
    // succeeds.
    if (qt->load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(qt.get())) {
        state.qt = std::move(qt);
    }
    state.language = language;
    return true;
}

Language UseSystemLanguage() {
    SetLanguage(ChooseLanguage(QLocale::system().uiLanguages()));
    return CurrentLanguage();
}

}  // namespace res
