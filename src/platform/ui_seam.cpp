/*
 * Holds one process-wide pointer to the seam in force, which Ui() dereferences and InstallUiSeam
 * swaps atomically; it is never null.
 */
#include "platform/ui_seam.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace quorvel {
namespace {

class HeadlessSeam final : public UiSeam {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        // The mask drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 0x4,
        // hence IDYES.
        return (style & 0xF) == MB_YESNO ? IDYES : IDOK;
    }

    bool PumpMessages(int maxWaitMs) override {
        if (QCoreApplication::instance() != nullptr &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, maxWaitMs);
        }
        if (maxWaitMs > 0) {
            // Without this, a caller polling an empty queue would spin.
            QThread::msleep(1);
        }
        return false;
    }

    void SetWaitCursor(bool /*shown*/) override {}
};

HeadlessSeam g_headless;
std::atomic<UiSeam*> g_seam{&g_headless};

}  // namespace

UiSeam& Ui() {
    return *g_seam.load(std::memory_order_acquire);
}

UiSeam* InstallUiSeam(UiSeam* seam) {
    UiSeam* previous = g_seam.exchange(seam != nullptr ? seam : &g_headless);
    // The default is reported as nullptr, so passing the result back to InstallUiSeam restores it.
    return previous == &g_headless ? nullptr : previous;
}

}  // namespace quorvel
