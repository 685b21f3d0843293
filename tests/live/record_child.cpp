// SPDX-License-Identifier: GPL-3.0-or-later
// A process that records polls to the file given until it is killed (or has written the
// bounded number of rows): the recorder test kills it with SIGKILL mid-recording.
#include <QCoreApplication>

#include <cstdio>
#include <thread>

#include "readings/feed.h"
#include "readings/recorder.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: live-record-child FILE\n", stderr);
        return 2;
    }
    live::Feed feed;
    live::Recorder recorder(feed);
    QString error;
    if (!recorder.Start(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fputs(qPrintable(error), stderr);
        return 1;
    }
    feed.InstrumentConnected(
        {QStringLiteral("SN1001"), QStringLiteral("Pump, north"), QStringLiteral("USB COM5")});
    for (int i = 0; i < 200'000 && recorder.IsRecording(); ++i) {
        feed.PollAnswered({QString::number(i), QStringLiteral("2.5"), QStringLiteral("V"),
                           QStringLiteral("0.0"), QString::number(i), QStringLiteral("\"7\"")});
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
}
