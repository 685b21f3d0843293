// The Italian interface: every text the utility asks for by id (string table, templates) and the
// texts of its own messages have a translation in the built translation, made of Latin-1 letters
// (the single-byte text the window layer shows) with the same place markers; the language is
// chosen from the environment as Qt reads the user's languages, and English stays as it is.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/command_set.h"
#include "res/templates.h"
#include "texts/string_table.h"
#include "texts/translations.h"

namespace {

// What Qt needs to find a translation: the context, the English text and a disambiguation, which
// is empty where the text is looked up without one.
struct Key {
    std::string context;
    std::string text;
    std::string disambiguation;
};

// Every text that is looked up by its English form at run time.
std::vector<Key> RunTimeKeys() {
    std::vector<Key> keys;
    for (const res::StringEntry& e : res::kStrings) {
        // The key of the entry serves as disambiguation, so two entries with the same English text
        // can have different translations.
        keys.push_back({res::kStringTableContext, e.source.text, e.source.key});
    }
    for (const res::DialogTemplate& t : res::AllTemplates()) {
        // Empty captions and control texts are left out, because the test demands a non-empty
        // translation for each key.
        if (*t.caption != '\0') {
            keys.push_back({t.context, t.caption, {}});
        }
        for (const res::ControlTemplate& c : t.controls) {
            if (*c.text != '\0') {
                keys.push_back({t.context, c.text, {}});
            }
        }
    }
    for (const cmd::Factor factor : cmd::kWriteOrder) {
        keys.push_back({"CFactors", cmd::Info(factor).name, {}});
    }
    return keys;
}

// The place markers of a text (%1.., %d), sorted.
QStringList Markers(const QString& text) {
    QStringList markers;
    // The digits are matched greedily, so "%10" is one marker and not "%1" followed by a zero.
    static const QRegularExpression marker(QStringLiteral("%(\\d+|d)"));
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        markers << it.next().captured();
    }
    // Sorting lets a translation change the word order: "%2 of %1" and "%1 of %2" both give "%1",
    // "%2". Repeated markers stay in the list, so their number must agree too.
    markers.sort();
    return markers;
}

TEST(ItalianTranslation, CoversEveryTextInLatin1WithTheSameMarkers) {
    QTranslator italian;
    // The translator is asked directly and not installed. QCoreApplication::translate would fall
    // back to the English text, which would hide a missing translation; this one returns an empty
    // string.
    ASSERT_TRUE(italian.load(QStringLiteral(":/i18n/quorvel_it.qm")));
    const std::vector<Key> keys = RunTimeKeys();
    // Without a lower bound an empty list would pass, as the loop would check nothing.
    ASSERT_GT(keys.size(), 100u);
    for (const Key& k : keys) {
        SCOPED_TRACE(k.context + " / " + k.text + " / " + k.disambiguation);
        const QString translation =
            italian.translate(k.context.c_str(), k.text.c_str(),
                              k.disambiguation.empty() ? nullptr : k.disambiguation.c_str());
        ASSERT_FALSE(translation.isEmpty()) << "no Italian text";
        // toLatin1 puts another character in place of one it cannot hold, so only pure Latin-1
        // text survives the way there and back. A euro sign, for example, would not.
        EXPECT_EQ(QString::fromLatin1(translation.toLatin1()), translation)
            << "not Latin-1: " << translation.toStdString();
        EXPECT_EQ(Markers(translation), Markers(QString::fromUtf8(k.text)))
            << translation.toStdString();
    }
}

TEST(ItalianTranslation, ReplacesTheEnglishTextsAndLeavesThemWhenRemoved) {
    // The language is state of the whole process. Italian comes first and English second, so that
    // the second half can show that nothing Italian stays behind, and the process is left in
    // English.
    ASSERT_TRUE(res::SetLanguage(res::Language::Italian));
    EXPECT_EQ(res::CurrentLanguage(), res::Language::Italian);
    EXPECT_EQ(res::LoadString(res::IDS_DISCONNECTED), "Disconnesso");
    EXPECT_EQ(res::LoadString(res::IDS_TAB_MODE), "Modalit\xE0");  // Latin-1 a-grave
    EXPECT_EQ(res::LoadString(res::IDS_TAB_CONNECTION), "Connessione");
    // An unknown id gives an empty string, not an error.
    EXPECT_EQ(res::LoadString(99999), "");
    const res::DialogTemplate* wifi = res::FindTemplate(res::IDD_WIFI_SETUP);
    ASSERT_NE(wifi, nullptr);
    // The translation is made at the time of the call from the English caption, so the same
    // template gives "Wifi Setup" again after the switch below.
    EXPECT_EQ(res::TranslatedText(*wifi, wifi->caption), "Impostazioni Wi-Fi");
    EXPECT_STREQ(wifi->caption, "Wifi Setup") << "the template itself stays English";
    // Qt's own texts come from the system's translations (qt6-translations-l10n).
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&S\u00EC"));

    ASSERT_TRUE(res::SetLanguage(res::Language::English));
    EXPECT_EQ(res::CurrentLanguage(), res::Language::English);
    EXPECT_EQ(res::LoadString(res::IDS_DISCONNECTED), "Disconnected");
    EXPECT_EQ(res::LoadString(res::IDS_RESET_QUESTION),
              "Are you sure that you want to reset\nthe Max.,Min. and Total Count items?");
    EXPECT_EQ(res::TranslatedText(*wifi, wifi->caption), "Wifi Setup");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
}

TEST(ChooseLanguage, TakesTheFirstOfTheUsersLanguagesThatTheUtilitySpeaks) {
    struct Case {
        QStringList languages;
        res::Language expected;
    };
    // The list is read in order and the first language the utility has decides: "de-DE" is passed
    // over for "it", but "en-GB" wins over a later "it". Territory and encoding do not matter, as
    // "it_CH.UTF-8" shows. With no match, or no entry at all, the choice is English.
    const Case cases[] = {
        {{QStringLiteral("it-IT"), QStringLiteral("it")}, res::Language::Italian},
        {{QStringLiteral("it_CH.UTF-8")}, res::Language::Italian},
        {{QStringLiteral("de-DE"), QStringLiteral("it")}, res::Language::Italian},
        {{QStringLiteral("en-GB"), QStringLiteral("it")}, res::Language::English},
        {{QStringLiteral("de-DE"), QStringLiteral("fr")}, res::Language::English},
        {{QStringLiteral("C")}, res::Language::English},
        {{}, res::Language::English},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(res::ChooseLanguage(c.languages), c.expected)
            << c.languages.join(QLatin1Char(',')).toStdString();
    }
}

// The variables to set for one child process and the language code it must report.
struct EnvironmentCase {
    std::vector<std::pair<const char*, const char*>> variables;
    const char* language;
};

TEST(LanguageFollowsTheEnvironment, AsQtReadsTheUsersLanguage) {
    // LC_ALL and LC_MESSAGES each win over LANG, and so does the LANGUAGE list, in which the first
    // usable entry counts: "de:it" gives Italian and "en:it" English.
    const std::vector<EnvironmentCase> cases = {
        {{{"LANG", "it_IT.UTF-8"}}, "it"},
        {{{"LANG", "it_CH.UTF-8"}}, "it"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}}, "it"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "it_IT.UTF-8"}}, "it"},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "it:en"}}, "it"},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "de:it"}}, "it"},
        {{{"LANG", "it_IT.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, "en"},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "en:it"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "en"},
        {{{"LANG", "C"}}, "en"},
    };
    // The language is chosen once at start-up, so each environment needs a process of its own; the
    // program starts itself as the probe.
    const QString self = QCoreApplication::applicationFilePath();
    for (const EnvironmentCase& c : cases) {
        // A new QProcessEnvironment is empty and not a copy of this process's own, so language
        // variables set around the test run cannot change a result.
        QProcessEnvironment env;
        env.insert("QT_QPA_PLATFORM", "offscreen");
        std::string label;
        for (const auto& [name, value] : c.variables) {
            env.insert(name, value);
            label += std::string(name) + "=" + value + " ";
        }
        SCOPED_TRACE(label);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(self, {QStringLiteral("--language-probe")});
        // The time limit, 30 seconds, turns a child that hangs into a failure.
        ASSERT_TRUE(child.waitForFinished(30000));
        const std::string out = child.readAllStandardOutput().toStdString();
        EXPECT_NE(out.find("language=" + std::string(c.language)), std::string::npos) << out;
        // The tab name shows that the texts follow the language, not just the code that is
        // reported.
        const std::string tab = std::string(c.language) == "it" ? "Letture" : "Readings";
        EXPECT_NE(out.find("tab=" + tab), std::string::npos) << out;
    }
}

}  // namespace

// With --language-probe the program only reports the language chosen at its start-up (the child
// that LanguageFollowsTheEnvironment starts in each environment); otherwise it runs the tests.
int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--language-probe") {
        // The application object has to exist before the language is chosen, since Qt installs
        // translators into it.
        QCoreApplication app(argc, argv);
        const res::Language language = res::UseSystemLanguage();
        std::printf("language=%s tab=%s\n", language == res::Language::Italian ? "it" : "en",
                    res::LoadString(res::IDS_TAB_READINGS).c_str());
        return 0;
    }
    // GoogleTest takes its own options out of argv first. The application object must live through
    // the whole run, because the tests ask it for the program's path and for translations.
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
