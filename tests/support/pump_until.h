#pragma once

#include <QElapsedTimer>

#include <functional>

#include "ui/pump.h"

// Waits of window-thread tests: they keep the window thread's events flowing (a wait that does
// not pump would hold up the very handlers it waits for).
namespace test_support {

// Runs the window thread's events until done() holds or timeoutMs pass; returns done(). The
// time-outs are generous bounds for a busy machine: a test that passes ends long before.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs) {
            return done();
        }
        ui::PumpMessages(10);
    }
    return true;
}

// Runs the window thread's events for ms milliseconds.
inline void PumpFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        ui::PumpMessages(10);
    }
}

}  // namespace test_support
