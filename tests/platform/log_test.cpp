// SPDX-License-Identifier: GPL-3.0-or-later
// The service's log lines: one line per event, in a form the journal keeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/log.h"

namespace {

TEST(LogLine, OneLineWithThePriorityOnlyForTheJournal) {
    const struct {
        QtMsgType type;
        bool journal;
        const char* text;
        const char* line;
    } cases[] = {
        {QtInfoMsg, false, "instrument SN-1 online", "quorvel.service: instrument SN-1 online"},
        {QtInfoMsg, true, "instrument SN-1 online", "<6>quorvel.service: instrument SN-1 online"},
        {QtWarningMsg, true, "no answer", "<4>quorvel.service: no answer"},
        {QtCriticalMsg, true, "port held", "<3>quorvel.service: port held"},
        {QtDebugMsg, true, "COM3 -> 27 0d", "<7>quorvel.service: COM3 -> 27 0d"},
        // A message of several lines (a set's summary) stays one line of the log.
        {QtWarningMsg, false, "set refused: Written: Offset.\nNot written: Mode.\r\n",
         "quorvel.service: set refused: Written: Offset. Not written: Mode.  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quorvel::LogLine(c.type, "quorvel.service", c.text, c.journal), c.line);
    }
    EXPECT_EQ(quorvel::LogLine(QtWarningMsg, "default", "plain", true), "<4>plain");
}

TEST(LogLine, TheJournalIsKnownByTheStreamItNames) {
    struct stat st {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
    const std::string self = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const char* before = std::getenv("JOURNAL_STREAM");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("JOURNAL_STREAM", self.c_str(), 1);
    EXPECT_TRUE(quorvel::StderrIsJournal());
    // Inherited by a program whose standard error went elsewhere: not the journal.
    ::setenv("JOURNAL_STREAM", "1:2", 1);
    EXPECT_FALSE(quorvel::StderrIsJournal());
    ::unsetenv("JOURNAL_STREAM");
    EXPECT_FALSE(quorvel::StderrIsJournal());
    if (before != nullptr) {
        ::setenv("JOURNAL_STREAM", saved.c_str(), 1);
    }
}

TEST(LogLine, HexBytes) {
    EXPECT_EQ(quorvel::HexBytes("\x27\r", 2), "27 0d");
    EXPECT_EQ(quorvel::HexBytes("\xff\x00", 2), "ff 00");
    EXPECT_EQ(quorvel::HexBytes("", 0), "");
}

}  // namespace
