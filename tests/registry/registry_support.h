/*
 * Gives the registry tests their surroundings: a user interface that records message boxes, a
 * scratch directory, raw file access and a builder for device database bytes. The recorder is
 * active from construction to destruction and then hands back to its predecessor, so nested
 * recorders must end in reverse order.
 */
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui_seam.h"
#include "scratch_dir.h"

namespace registry_test {

// Stands in for the window layer: remembers every message box and answers OK.
class RecordingUi final : public quorvel::UiSeam {
public:
    RecordingUi() : m_previous(quorvel::InstallUiSeam(this)) {}
    ~RecordingUi() override { quorvel::InstallUiSeam(m_previous); }
    // A copy's destructor would also put the predecessor back, while the original still expects to
    // be installed.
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

// DevicesDB.str holding these (serial, name) records.
inline std::string DevicesDbBytesFor(
    const std::vector<std::pair<std::string, std::string>>& records) {
    // The count comes first, low byte first: 258 records give 02 01 00 00.
    std::string out(4, '\0');
    const auto count = static_cast<std::uint32_t>(records.size());
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    }
    for (const auto& [serial, name] : records) {
        // Serial at 0, name at 20, the rest zeros. A serial over 20 bytes would run into the name,
        // and a name over 40 would lengthen the record and shift those after it.
        std::string record(60, '\0');
        record.replace(0, serial.size(), serial);
        record.replace(20, name.size(), name);
        out += record;
    }
    return out;
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace registry_test
