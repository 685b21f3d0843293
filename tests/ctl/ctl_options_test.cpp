// SPDX-License-Identifier: GPL-3.0-or-later
// quorvelctl's command table: what its parser makes of a command line, and the help, the manual
// page and the bash completion held to it, so that none of them drifts from the options there are.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <map>

#include "ctl/ctl.h"

namespace {

// With withRefused false this is what the help, the manual entries and the completion must offer.
// With true it also holds the options that the table lists just to refuse them, which a text may
// mention. Names carry the leading dashes so they compare directly with what the texts contain.
QSet<QString> TableOptions(const ctl::Command& c, bool withRefused) {
    QSet<QString> names;
    for (const ctl::Option& o : c.options) {
        if (withRefused || !o.refused) {
            names.insert(QStringLiteral("--") + QLatin1StringView(o.name));
        }
    }
    return names;
}

// A set, because the texts are held to the same statuses but not to their order or to how often
// one is named.
QSet<int> TableStatuses(const ctl::Command& c) {
    QSet<int> statuses;
    for (const ctl::ExitStatus& e : c.exits) {
        statuses.insert(e.status);
    }
    return statuses;
}

// A QSet has no fixed order, so the names are sorted before joining. Equal sets then give equal
// strings, and a failed comparison prints the names themselves.
QString Sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QLatin1Char(' '));
}

TEST(CommandTable, ParsesEveryCommandLineTheSameWay) {
    // Each row gives the command line and what must come of it. Where an error is expected, the
    // values, flags and positional words are left empty and are not compared.
    const struct {
        const char* command;
        QStringList args;
        std::map<QString, QString> values;
        QStringList flags;
        QStringList positional;
        const char* error;  // a part of the message; empty: none
    } cases[] = {
        {"serve", {"--mqtt=mqtt://h:1884"}, {{"mqtt", "mqtt://h:1884"}}, {}, {}, ""},
        {"serve", {"--mqtt", "mqtt://h:1884"}, {{"mqtt", "mqtt://h:1884"}}, {}, {}, ""},
        {"read", {"COM3", "--count=1"}, {{"count", "1"}}, {}, {"COM3"}, ""},
        {"read", {"--count", "2", "COM3", "--csv"}, {{"count", "2"}}, {"csv"}, {"COM3"}, ""},
        {"serve",
         {"--username", "u", "--password-file", "-", "--wifi"},
         {{"username", "u"}, {"password-file", "-"}},
         {"wifi"},
         {},
         ""},
        {"provision", {"COM3", "--password-file=-"}, {{"password-file", "-"}}, {}, {"COM3"}, ""},
        // A value that may be left out: present and empty, or the next word.
        {"serve", {"--ha-discovery"}, {{"ha-discovery", ""}}, {}, {}, ""},
        {"serve", {"--ha-discovery", "--wifi"}, {{"ha-discovery", ""}}, {"wifi"}, {}, ""},
        {"serve", {"--ha-discovery", "dash"}, {{"ha-discovery", "dash"}}, {}, {}, ""},
        {"serve", {"--ha-discovery=dash"}, {{"ha-discovery", "dash"}}, {}, {}, ""},
        {"serve", {"--ha-discovery="}, {}, {}, {}, "--ha-discovery needs a value"},
        // A negative number is a value, "--" ends the options.
        {"set",
         {"COM3", "factor", "offset", "-1.5"},
         {},
         {},
         {"COM3", "factor", "offset", "-1.5"},
         ""},
        {"read", {"COM3", "--", "--count"}, {}, {}, {"COM3", "--count"}, ""},
        {"serve", {"--frobnicate"}, {}, {}, {}, "unknown option --frobnicate"},
        {"serve", {"--frob=1"}, {}, {}, {}, "unknown option --frob"},
        {"read", {"COM3", "--mqtt", "x"}, {}, {}, {}, "unknown option --mqtt"},
        {"serve", {"--mqtt"}, {}, {}, {}, "--mqtt needs a value"},
        {"serve", {"--mqtt="}, {}, {}, {}, "--mqtt needs a value"},
        {"serve", {"--mqtt", "--wifi"}, {}, {}, {}, "--mqtt needs a value"},
        {"serve", {"--wifi=yes"}, {}, {}, {}, "--wifi takes no value"},
        {"read", {"COM3", "--count", "1", "--count=2"}, {}, {}, {}, "--count is given twice"},
        {"serve", {"--password", "secret"}, {}, {}, {}, "never taken from the command line"},
        {"provision", {"--password=secret"}, {}, {}, {}, "never taken from the command line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.join(' ').toStdString());
        const ctl::Args args = ctl::Parse(c.command, c.args);
        if (*c.error != '\0') {
            EXPECT_TRUE(args.error.contains(QLatin1StringView(c.error)))
                << args.error.toStdString();
            // A refused password never lands anywhere else.
            EXPECT_FALSE(args.positional.contains(QStringLiteral("secret")));
            continue;
        }
        EXPECT_EQ(args.error.toStdString(), "");
        // Comparing the sizes catches a value that should not be there. It also matters for
        // --ha-discovery without a word after it, which must be present though empty: the map then
        // has one entry, not none.
        EXPECT_EQ(args.values.size(), static_cast<qsizetype>(c.values.size()));
        for (const auto& [name, value] : c.values) {
            EXPECT_EQ(args.Value(name).toStdString(), value.toStdString()) << name.toStdString();
        }
        EXPECT_EQ(args.flags, c.flags);
        EXPECT_EQ(args.positional, c.positional);
    }
}

// The pipe stands in for standard input: "-" reads the secret from there, a file from the file.
TEST(CommandTable, SecretsComeFromAFileOrStandardInput) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Keeps the real standard input so it can be put back. The pipe's read end then takes its
    // place, and the spare descriptor for that end is closed.
    const int savedStdin = ::dup(STDIN_FILENO);
    ASSERT_GE(::dup2(fds[0], STDIN_FILENO), 0);
    ::close(fds[0]);
    // The Windows line ending and the second line are there on purpose: the secret must end before
    // the carriage return and take nothing from the line after it.
    const char typed[] = "s3cret word\r\nnext line\n";
    // The size is reduced by one to leave out the terminating zero. So few bytes fit in the pipe's
    // buffer, so writing before anyone reads does not block, and closing the write end afterwards
    // gives the reader an end of file.
    ASSERT_EQ(::write(fds[1], typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
    ::close(fds[1]);
    QByteArray secret;
    // The result is kept and judged after standard input is back, since a failing ASSERT here
    // would return with the pipe still in its place.
    const bool read = ctl::ReadSecret(QStringLiteral("-"), &secret);
    ::dup2(savedStdin, STDIN_FILENO);
    ::close(savedStdin);
    ASSERT_TRUE(read);
    EXPECT_EQ(secret.toStdString(), "s3cret word");

    // The process number in the name keeps test runs at the same time from using each other's
    // file.
    const QString path =
        QStringLiteral("%1/ctl-options-secret-%2").arg(QDir::tempPath()).arg(::getpid());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("p\xc3\xa4ss\n");  // UTF-8 bytes go to the broker as they are
    // Closing flushes the bytes to the disk before ReadSecret opens the same path.
    file.close();
    ASSERT_TRUE(ctl::ReadSecret(path, &secret));
    EXPECT_EQ(secret, QByteArray("p\xc3\xa4ss"));
    QFile::remove(path);
    // The file is gone by now, so this is the failure case: a missing file must be reported and
    // not pass as an empty secret.
    EXPECT_FALSE(ctl::ReadSecret(path, &secret));
}

QString RunCtl(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LANGUAGE can override the locale when translations are looked up, so both are set. The tests
    // search for English text, and C.UTF-8 keeps the output in the encoding decoded below.
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVELCTL_EXE), args);
    // EXPECT and not ASSERT, because the function returns a value. After a timeout the caller
    // still gets whatever was printed, and its own checks fail too.
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(CommandTable, HelpNamesEveryOptionAndExitStatus) {
    for (const ctl::Command& c : ctl::Commands()) {
        SCOPED_TRACE(c.name);
        const QString help = RunCtl({QStringLiteral("help"), QLatin1StringView(c.name)});
        for (const QString& option : TableOptions(c, false)) {
            // The option must open a line after two spaces, so a mention within another option's
            // description does not count. The word boundary keeps a longer word that begins with
            // the same letters from matching.
            EXPECT_TRUE(help.contains(QRegularExpression(QStringLiteral("^  %1\\b").arg(option),
                                                         QRegularExpression::MultilineOption)))
                << option.toStdString() << " in\n"
                << help.toStdString();
        }
        // The space after the name separates the refused --password from --password-file, which
        // the help may well show.
        EXPECT_FALSE(help.contains(QLatin1String("--password ")));
        const qsizetype exits = help.indexOf(QLatin1String("Exit status:"));
        ASSERT_GE(exits, 0);
        QSet<int> listed;
        const QRegularExpression status(QStringLiteral("^  (\\d) "),
                                        QRegularExpression::MultilineOption);
        // The search begins at the heading, so digits at the start of earlier lines are not taken
        // for statuses. Comparing sets then fails for a missing status as well as for one too
        // many.
        for (const auto& m : status.globalMatch(help.mid(exits))) {
            listed.insert(m.captured(1).toInt());
        }
        EXPECT_EQ(listed, TableStatuses(c));
        // And the synopsis names only options there are.
        const QRegularExpression named(QStringLiteral("--[a-z-]+"));
        for (const auto& m : named.globalMatch(QString::fromUtf8(c.synopsis))) {
            EXPECT_TRUE(TableOptions(c, false).contains(m.captured()))
                << m.captured().toStdString();
        }
    }
    // Every command is listed by "help" alone.
    const QString all = RunCtl({QStringLiteral("help")});
    for (const ctl::Command& c : ctl::Commands()) {
        // The space after the name makes the entry match the whole name, not the start of a longer
        // one.
        EXPECT_TRUE(all.contains(QStringLiteral("  %1 ").arg(QLatin1StringView(c.name)))) << c.name;
    }
}

// The manual page's subsection of each command: its options and its exit statuses.
TEST(CommandTable, TheManualPageDescribesEveryCommandAsTheTableHasIt) {
    QFile file(QStringLiteral(QUORVEL_SOURCE_DIR "/src/res/package/quorvelctl.1"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    const qsizetype from = page.indexOf(QLatin1String("\n.SH COMMANDS\n"));
    // Starts one character further on, because the heading just found begins with the same text
    // and would be found again.
    const qsizetype to = page.indexOf(QLatin1String("\n.SH "), from + 1);
    ASSERT_GE(from, 0);
    QStringList order;
    std::map<QString, QString> sections;
    // Splitting at the subsection headings leaves the text before the first of them as the first
    // part, and mid(1) drops it. Each remaining part begins with the command's name on its first
    // line.
    for (const QString& part : page.mid(from, to - from).split(QLatin1String("\n.SS ")).mid(1)) {
        const QString name = part.section(QLatin1Char('\n'), 0, 0).trimmed();
        order << name;
        sections[name] = part;
    }
    QStringList tableOrder;
    for (const ctl::Command& c : ctl::Commands()) {
        tableOrder << QLatin1StringView(c.name);
    }
    // Compares lists and not sets, so the page must have the commands in the table's order, with
    // none doubled or left out.
    EXPECT_EQ(order, tableOrder);

    // The page writes a dash as a backslash and a dash, and each backslash is doubled for the
    // pattern and again for C++. In \-\-password\-file the group captures password\-file, and the
    // inner escape is undone further down.
    const QRegularExpression option(QStringLiteral("\\\\-\\\\-([a-z]+(?:\\\\-[a-z]+)*)"));
    for (const ctl::Command& c : ctl::Commands()) {
        SCOPED_TRACE(c.name);
        const QString section = sections[QLatin1StringView(c.name)];
        // Every option there is has an entry of its own; no other is named.
        for (const QString& o : TableOptions(c, false)) {
            // Works on a copy, as replace() changes the string in place. For example, --count
            // becomes \-\-count, which is then looked for as the head of an entry in one of three
            // font macros.
            const QString roff = QString(o).replace(QLatin1String("-"), QLatin1String("\\-"));
            EXPECT_TRUE(section.contains(QStringLiteral(".TP\n.B ") + roff) ||
                        section.contains(QStringLiteral(".TP\n.BI ") + roff + QLatin1Char(' ')) ||
                        section.contains(QStringLiteral(".TP\n.BR ") + roff + QLatin1Char(' ')))
                << o.toStdString();
        }
        QSet<QString> named;
        for (const auto& m : option.globalMatch(section)) {
            named.insert(QStringLiteral("--") +
                         m.captured(1).replace(QLatin1String("\\-"), QLatin1String("-")));
        }
        named.remove(QStringLiteral("--help"));
        // The other direction: what the page names minus what the table has must be nothing.
        // Refused options count as known here, and --help was taken out because the table does not
        // list it. A failure prints the surplus names.
        EXPECT_EQ(Sorted(named - TableOptions(c, true)), QString());

        const qsizetype exits = section.indexOf(QLatin1String("Exit status: "));
        ASSERT_GE(exits, 0);
        QString paragraph = section.mid(exits);
        // When no further subsection follows, indexOf gives -1 and left(-1) keeps the whole text.
        // simplified() then joins wrapped lines, so a status at the start of a line still has a
        // space before it.
        paragraph = paragraph.left(paragraph.indexOf(QLatin1String("\n.SS"))).simplified();
        QSet<int> listed;
        // A status is a single digit after a colon or a comma: "Exit status: 0 done, 1 failed"
        // gives 0 and 1. Digits elsewhere in the sentence are passed over.
        const QRegularExpression status(QStringLiteral("(?:: |, )(\\d) "));
        for (const auto& m : status.globalMatch(paragraph)) {
            listed.insert(m.captured(1).toInt());
        }
        EXPECT_EQ(listed, TableStatuses(c)) << paragraph.toStdString();
    }
}

// What bash offers for "quorvelctl WORDS...", the last word being the one completed.
QString Complete(const QStringList& words) {
    QString script = QStringLiteral(
        "_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD - 1]}; "
        "words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; }\n"
        "_filedir() { COMPREPLY=(\"<files>\"); }\ncompopt() { :; }\n"
        ". \"$1\"\nshift\nCOMP_WORDS=(\"$@\")\nCOMP_CWORD=$(($# - 1))\n_quorvelctl\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // After -c and the script, "complete" becomes $0 and the completion file $1. /bin/false is
    // then the first of COMP_WORDS, in the command's place, and running it would print nothing.
    // For the words read and --, COMP_CWORD is 2.
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral("-c"), script, QStringLiteral("complete"),
                        QStringLiteral(QUORVEL_SOURCE_DIR "/src/ctl/quorvelctl.bash"),
                        QStringLiteral("/bin/false")} +
                words);
    EXPECT_TRUE(p.waitForFinished(30000));
    // With nothing to offer, printf still prints one empty line. Skipping empty parts turns that
    // into an empty list.
    QStringList offered =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered.join(QLatin1Char(' '));
}

TEST(CommandTable, TheCompletionOffersTheTablesCommandsAndOptions) {
    QSet<QString> names;
    for (const ctl::Command& c : ctl::Commands()) {
        names.insert(QLatin1StringView(c.name));
    }
    // An empty word in the first place asks for everything that could stand there, which must be
    // exactly the table's commands.
    EXPECT_EQ(Complete({QString()}), Sorted(names));
    for (const ctl::Command& c : ctl::Commands()) {
        SCOPED_TRACE(c.name);
        const QString command = QLatin1StringView(c.name);
        if (command == QLatin1String("help")) {
            continue;
        }
        // --help is added by hand because the table does not list it. Refused options are left
        // out, so offering one would fail the comparison.
        EXPECT_EQ(Complete({command, QStringLiteral("--")}),
                  Sorted(TableOptions(c, false) + QSet<QString>{QStringLiteral("--help")}));
        // After an option that takes a value, the value is the user's: no option, no
        // instrument is offered in its place, and the word after it is no positional argument.
        for (const ctl::Option& o : c.options) {
            const QString option = QStringLiteral("--") + QLatin1StringView(o.name);
            // Flags have no value to complete, and a refused option is not offered in the first
            // place.
            if (o.value == nullptr || o.refused) {
                continue;
            }
            if (o.optionalValue) {  // left out: the next option is offered
                EXPECT_EQ(Complete({command, option, QStringLiteral("--")}),
                          Sorted(TableOptions(c, false) + QSet<QString>{QStringLiteral("--help")}))
                    << option.toStdString();
            }
            const QString offered = Complete({command, option, QString()});
            EXPECT_FALSE(offered.contains(QLatin1String("--"))) << option.toStdString();
            // Once the value x is given, the next word is an ordinary one again and the full set
            // is expected, including the option already used.
            EXPECT_EQ(Complete({command, option, QStringLiteral("x"), QStringLiteral("--")}),
                      Sorted(TableOptions(c, false) + QSet<QString>{QStringLiteral("--help")}))
                << option.toStdString();
        }
    }
}

}  // namespace
