// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <cstdint>

#include "readings/feed.h"

namespace live {

// Records the feed to a CSV file: a header, one row per answered poll, one per event, in the
// order they happen. A recording belongs to one instrument (by serial number; its link may
// change): the one current when it starts, or the first to connect after. When another one
// becomes current, the recording ends with its switch row and the file is closed: no row of
// the other instrument goes into it. Each row goes to the file in one write as it comes, so a
// process that is killed leaves every row before the one it was writing. A row that cannot be
// written (disk full, the file or its folder removed) stops the recording; what was written stays.
class Recorder : public QObject {
    Q_OBJECT
public:
    explicit Recorder(Feed& feed, QObject* parent = nullptr);
    ~Recorder() override;

    // Starts a new file (an existing one is replaced). False, with *error set, when it cannot
    // be created; a recording that runs is ended first.
    bool Start(const QString& path, QString* error);
    // Ends the recording; the file keeps every row written.
    void Stop();

    bool IsRecording() const { return m_fd >= 0; }
    const QString& Path() const { return m_path; }
    // The instrument the recording belongs to (none until one is connected).
    const Instrument& RecordedInstrument() const { return m_instrument; }
    qint64 Rows() const { return m_rows; }

signals:
    void started(const QString& path);
    // The recording ended; error is empty when it was asked to end or another instrument became
    // current (then switchedAway came just before).
    void stopped(const QString& path, const QString& error);
    void switchedAway(const QString& path, const live::Instrument& recorded,
                      const live::Instrument& now);

private:
    void Write(const QByteArray& line);
    void Fail(const QString& error);
    void TakeEvent(const QDateTime& time, const Event& event);
    void Close();
    // Whether the path still names the file being written.
    bool StillThere() const;

    Feed& m_feed;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QString m_path;
    Instrument m_instrument;
    qint64 m_rows = 0;
    std::uint64_t m_polls = 0;  // the last poll row's seq
    off_t m_size = 0;           // bytes of the complete rows
};

}  // namespace live
