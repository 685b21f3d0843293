// The Italian interface: its templates must fit the code written against the English ones, its
// texts must be what the window layer shows (Latin-1), and it is chosen from the environment
// as Qt reads the user's language.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "res/string_table.h"
#include "res/templates.h"

namespace {

const res::DialogTemplate* English(int id) {
    for (const res::DialogTemplate& t : res::EnglishTemplates()) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

// UTF-8 in the sources shows as two wrong letters: a lead byte 0xC2-0xF4, then continuations.
bool LooksLikeUtf8(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (lead >= 0xC2 && lead <= 0xF4 && next >= 0x80 && next <= 0xBF) {
            return true;
        }
    }
    return false;
}

// The pages and dialogs find their controls by id, group radio buttons and tab stops by order
// and style, and are laid over each other by size: an Italian template may move, resize and
// align controls and change texts, nothing else.
TEST(ItalianTemplates, KeepEveryControlOfTheEnglishOnes) {
    std::set<int> ids;
    for (const res::DialogTemplate& it : res::ItalianTemplates()) {
        SCOPED_TRACE("template " + std::to_string(it.id));
        ids.insert(it.id);
        const res::DialogTemplate* en = English(it.id);
        ASSERT_NE(en, nullptr);
        EXPECT_EQ(it.cx, en->cx);
        EXPECT_EQ(it.cy, en->cy);
        EXPECT_STREQ(it.fontName, en->fontName);
        EXPECT_EQ(it.fontPointSize, en->fontPointSize);
        EXPECT_EQ(it.style, en->style);
        EXPECT_FALSE(LooksLikeUtf8(it.caption)) << it.caption;
        ASSERT_EQ(it.controls.size(), en->controls.size());
        for (std::size_t i = 0; i < it.controls.size(); ++i) {
            const res::ControlTemplate& c = it.controls[i];
            const res::ControlTemplate& e = en->controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " \"" + e.text + "\"");
            EXPECT_EQ(c.id, e.id);
            EXPECT_EQ(c.kind, e.kind);
            // A label may be aligned anew; every other style changes behaviour.
            constexpr unsigned kAlignment = res::AlignRight | res::AlignCenter;
            EXPECT_EQ(c.style & ~kAlignment, e.style & ~kAlignment);
            EXPECT_EQ(c.iconId, e.iconId);
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.x + c.cx, it.cx);
            EXPECT_LE(c.y + c.cy, it.cy);
            EXPECT_FALSE(LooksLikeUtf8(c.text)) << c.text;
        }
    }
    const std::set<int> expected = {res::IDD_ABOUTBOX, res::IDD_READINGS,   res::IDD_FACTORS,
                                    res::IDD_MODE,     res::IDD_CONNECTION, res::IDD_SERIAL_NUMBER};
    EXPECT_EQ(ids, expected);
}

TEST(ItalianStrings, AreLatin1AndReplaceOnlyTheirOwnEntries) {
    res::SetLanguage(res::Language::English);
    const std::string disconnected = res::LoadString(res::IDS_DISCONNECTED);
    const std::string connectionTab = res::LoadString(res::IDS_TAB_CONNECTION);
    const std::string notAccepted = res::LoadString(res::IDS_WIFI_NOT_ACCEPTED);

    res::SetLanguage(res::Language::Italian);
    for (const res::StringEntry& e : res::kItalianStrings) {
        EXPECT_FALSE(LooksLikeUtf8(e.text)) << e.id << ": " << e.text;
    }
    EXPECT_EQ(res::LoadString(res::IDS_DISCONNECTED), "Disconnesso");
    EXPECT_NE(res::LoadString(res::IDS_DISCONNECTED), disconnected);
    EXPECT_EQ(res::LoadString(res::IDS_TAB_MODE), "Modalit\xE0");
    // Outside the Italian set: the English text, in every language.
    EXPECT_EQ(res::LoadString(res::IDS_TAB_CONNECTION), connectionTab);
    EXPECT_EQ(res::LoadString(res::IDS_WIFI_NOT_ACCEPTED), notAccepted);
    EXPECT_EQ(res::FindTemplate(res::IDD_WIFI_SETUP), English(res::IDD_WIFI_SETUP));
    EXPECT_EQ(res::FindTemplate(res::IDD_QUORVEL_DIALOG), English(res::IDD_QUORVEL_DIALOG));
    EXPECT_NE(res::FindTemplate(res::IDD_READINGS), English(res::IDD_READINGS));
    res::SetLanguage(res::Language::English);
}

struct EnvironmentCase {
    std::vector<std::pair<const char*, const char*>> variables;
    const char* language;
};

TEST(LanguageFollowsTheEnvironment, AsQtReadsTheUsersLanguage) {
    const std::vector<EnvironmentCase> cases = {
        {{{"LANG", "it_IT.UTF-8"}}, "it"},
        {{{"LANG", "it_CH.UTF-8"}}, "it"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}}, "it"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "it_IT.UTF-8"}}, "it"},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "it:en"}}, "it"},
        {{{"LANG", "it_IT.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, "en"},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "en:it"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "en"},
        {{{"LANG", "C"}}, "en"},
    };
    const QString self = QCoreApplication::applicationFilePath();
    for (const EnvironmentCase& c : cases) {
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
        ASSERT_TRUE(child.waitForFinished(30000));
        const std::string out = child.readAllStandardOutput().toStdString();
        EXPECT_NE(out.find("language=" + std::string(c.language)), std::string::npos) << out;
        const std::string tab = std::string(c.language) == "it" ? "Letture" : "Readings";
        EXPECT_NE(out.find("tab=" + tab), std::string::npos) << out;
    }
}

}  // namespace

// With --language-probe the program only reports the language chosen at its start-up (the child
// that LanguageFollowsTheEnvironment starts in each environment); otherwise it runs the tests.
int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--language-probe") {
        QCoreApplication app(argc, argv);
        std::printf("language=%s tab=%s\n",
                    res::CurrentLanguage() == res::Language::Italian ? "it" : "en",
                    res::LoadString(res::IDS_TAB_READINGS).c_str());
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
