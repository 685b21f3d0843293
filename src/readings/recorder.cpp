// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include "platform/private_file.h"
#include "readings/csv.h"

namespace live {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Recorder)
};

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

Recorder::Recorder(Feed& feed, QObject* parent) : QObject(parent), m_feed(feed) {
    // Rows are made only while recording: a poll must not pay for a line nobody writes.
    connect(&feed, &Feed::polled, this, [this](const QDateTime& time, const Reading& reading) {
        if (IsRecording() && m_feed.Current().serial == m_instrument.serial) {
            Write(PollLine(time, m_feed.Current(), reading, ++m_polls));
        }
    });
    connect(&feed, &Feed::eventHappened, this, &Recorder::TakeEvent);
}

void Recorder::TakeEvent(const QDateTime& time, const Event& event) {
    if (!IsRecording()) {
        return;
    }
    const Instrument& now = m_feed.Current();
    const bool arrives = event.kind == EventKind::Connect || event.kind == EventKind::Switch;
    if (arrives && !m_instrument.IsNone() && now.serial != m_instrument.serial) {
        if (event.kind == EventKind::Switch) {
            // The file's last row: why it ends, and what came instead; still under its own
            // instrument.
            Write(EventLine(time, m_instrument, event));
            if (!IsRecording()) {
                return;
            }
        }
        const Instrument recorded = m_instrument;
        Close();
        emit switchedAway(m_path, recorded, now);
        emit stopped(m_path, {});
        return;
    }
    if (arrives) {
        m_instrument = now;  // the first one, or the same one again, maybe over another link
    }
    Write(EventLine(time, event.kind == EventKind::Disconnect ? m_instrument : now, event));
}

Recorder::~Recorder() {
    Stop();
}

bool Recorder::Start(const QString& path, QString* error) {
    Stop();
    // The operator's data: mode 0600, as the configuration files. Chosen in a file dialog, so a
    // symbolic link is followed to a regular file; a FIFO or a device there is refused.
    std::string why;
    quorvel::UniqueFd file = quorvel::OpenPrivateForWriting(QFile::encodeName(path).toStdString(),
                                                            quorvel::Links::kFollow, &why);
    struct stat st {};
    if (!file.IsValid() || ::fstat(file.Get(), &st) != 0) {
        if (error != nullptr) {
            *error = Texts::tr("%1 cannot be written: %2")
                         .arg(path, file.IsValid() ? SystemError(errno)
                                                   : QString::fromLocal8Bit(why.c_str()));
        }
        return false;
    }
    const int fd = file.Release();
    m_fd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_path = path;
    m_instrument = m_feed.Current();
    m_rows = 0;
    m_polls = 0;
    m_size = 0;
    Write(HeaderLine());
    if (!IsRecording()) {
        if (error != nullptr) {
            *error = Texts::tr("%1 cannot be written.").arg(path);
        }
        return false;
    }
    emit started(m_path);
    return true;
}

void Recorder::Stop() {
    if (m_fd < 0) {
        return;
    }
    Close();
    emit stopped(m_path, {});
}

void Recorder::Close() {
    ::close(m_fd);
    m_fd = -1;
}

bool Recorder::StillThere() const {
    struct stat st {};
    return ::stat(QFile::encodeName(m_path).constData(), &st) == 0 && st.st_dev == m_device &&
           st.st_ino == m_inode;
}

void Recorder::Write(const QByteArray& line) {
    if (m_fd < 0) {
        return;
    }
    // Writing to a file whose folder was removed succeeds, and the rows vanish with it.
    if (!StillThere()) {
        Fail(Texts::tr("The recording file %1 is gone (was it or its folder removed?).")
                 .arg(m_path));
        return;
    }
    const char* data = line.constData();
    auto left = static_cast<std::size_t>(line.size());
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int e = n < 0 ? errno : ENOSPC;
            // A row cut short would spoil the file's last line: it goes.
            if (::ftruncate(m_fd, m_size) != 0) {
                // What was written stays as it is.
            }
            Fail(Texts::tr("The recording to %1 stopped: %2.\nThe rows written before are kept.")
                     .arg(m_path, SystemError(e)));
            return;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    m_size += static_cast<off_t>(line.size());
    ++m_rows;
}

void Recorder::Fail(const QString& error) {
    Close();
    emit stopped(m_path, error);
}

}  // namespace live
