// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running quorvelctl (the binary the build made, named by QUORVELCTL) in a working directory of
// its own against kestiv-sim's port directory, and reading what the instrument received.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <vector>

#include "frames.h"
#include "sim_client.h"

namespace ctltest {

using testsupport::Frames;

struct Result {
    int status = -1;
    QString out;
    QString err;
};

inline QProcessEnvironment Environment(const std::string& portDir, const QString& language) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_PORT_DIR"), QString::fromStdString(portDir));
    env.insert(QStringLiteral("LANGUAGE"), language);
    env.insert(QStringLiteral("LC_ALL"), language == QLatin1String("it")
                                             ? QStringLiteral("it_IT.UTF-8")
                                             : QStringLiteral("C.UTF-8"));
    return env;
}

inline QString Program() {
    const char* path = std::getenv("QUORVELCTL");
    return path != nullptr ? QString::fromLocal8Bit(path) : QStringLiteral("quorvelctl");
}

// Runs quorvelctl to its end (a minute at most), with `input` on its standard input.
inline Result Ctl(const QStringList& args, const std::string& workDir, const std::string& portDir,
                  const QByteArray& input = {}, const QString& language = QStringLiteral("en")) {
    QProcess process;
    process.setProcessEnvironment(Environment(portDir, language));
    process.setWorkingDirectory(QString::fromStdString(workDir));
    process.start(Program(), args);
    Result r;
    if (!process.waitForStarted(10000)) {
        r.err = QStringLiteral("quorvelctl did not start: ") + process.errorString();
        return r;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        r.err = QStringLiteral("quorvelctl did not end within a minute");
        return r;
    }
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// The frames in hex, a command repeated at once (a late acknowledge makes the link ask again)
// counted once.
inline std::vector<std::string> Sequence(const std::string& rx) {
    std::vector<std::string> sequence;
    for (const std::string& f : Frames(rx)) {
        const std::string hex = kestiv_sim::Hex(f);
        const auto code = static_cast<unsigned char>(f[0]);
        if (sequence.empty() || sequence.back() != hex || code == 0xA6 || code == 0xAA) {
            sequence.push_back(hex);
        }
    }
    return sequence;
}

// "240d 210d ...": a sequence as one text, so a failure shows all of it.
inline std::string Join(const std::vector<std::string>& sequence) {
    std::string text;
    for (const std::string& hex : sequence) {
        text += (text.empty() ? "" : " ") + hex;
    }
    return text;
}

}  // namespace ctltest
