#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test_support {

// A fresh directory of its own under the system's temporary directory (quorvel-TAG-XXXXXX),
// removed with everything in it when it goes.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view tag = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("quorvel-" + std::string(tag) + "-XXXXXX"))
                .string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch directory " + pattern);
        }
        m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        // A test may have taken the owner's rights away to provoke a failure.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The path of an entry of the directory.
    std::string operator/(std::string_view name) const { return (m_path / name).string(); }

    void Write(std::string_view name, std::string_view bytes) const {
        std::ofstream(m_path / name, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Empty when the file is missing.
    std::string Read(std::string_view name) const {
        std::ifstream in(m_path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path m_path;
};

// A scratch directory that is the working directory while it lives (the utility keeps its files
// in the working directory); the one before is restored when it goes.
class ScratchWorkingDir : public ScratchDir {
public:
    explicit ScratchWorkingDir(std::string_view tag = "work")
        : ScratchDir(tag), m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(path());
    }
    ~ScratchWorkingDir() {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    ScratchWorkingDir(const ScratchWorkingDir&) = delete;
    ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;

private:
    std::filesystem::path m_previous;
};

}  // namespace test_support
