#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui_seam.h"
#include "scratch_dir.h"

namespace registry_test {

// Stands in for the window layer: remembers every message box and answers OK.
class RecordingUi final : public quorvel::UiSeam {
public:
    RecordingUi() : m_previous(quorvel::InstallUiSeam(this)) {}
    ~RecordingUi() override { quorvel::InstallUiSeam(m_previous); }
    RecordingUi(const RecordingUi&) = delete;
    RecordingUi& operator=(const RecordingUi&) = delete;

    int MessageBox(const std::string& text, const std::string& /*caption*/,
                   unsigned /*style*/) override {
        boxes.push_back(text);
        return quorvel::IDOK;
    }
    bool PumpMessages(int /*maxWaitMs*/) override { return false; }
    void SetWaitCursor(bool /*shown*/) override {}

    std::vector<std::string> boxes;

private:
    quorvel::UiSeam* m_previous;
};

// A directory of its own for one test, removed afterwards.
using TempDir = test_support::ScratchDir;

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace registry_test
