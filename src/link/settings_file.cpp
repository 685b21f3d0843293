/*
 * Reads and writes the seven-line Wi-Fi settings file, for the link and for the setup dialog. Both
 * loaders go through ReadLines, which tells a file that cannot be opened (no value, so the
 * defaults stay) from a damaged one (an exception), and then pick their values by line number.
 * SaveWifiSettings writes the lines in that same order, so a change of position must be made in
 * the loaders and the writer together. Saving builds the whole text in memory, passwords
 * protected, before it touches the file on disk.
 */
#include "link/settings_file.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/data_protection.h"
#include "platform/private_file.h"
#include "platform/ui_seam.h"
#include "platform/unique_fd.h"
#include "protocol/command_set.h"
#include "texts/string_table.h"

namespace {

// The whole file; nullopt when there is none that can be opened. Opened without blocking, so a
// FIFO in the file's place cannot hang start-up; anything but a regular file is a damaged file.
std::optional<std::string> ReadFile(const std::string& path) {
    bool notRegular = false;
    const quorvel::UniqueFd file = quorvel::OpenRegularForReading(path, &notRegular);
    const int fd = file.Get();
    // Tested before the descriptor, since a missing file is no error but this one has to be
    // reported.
    if (notRegular) {
        throw std::invalid_argument(res::Latin1(
            QCoreApplication::translate("WifiSettingsFile",
                                        "The settings file %1 is not a regular file: remove it "
                                        "or move it away.")
                .arg(res::FromLatin1(path))));
    }
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; the same read is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        content.append(buf, static_cast<std::size_t>(n));
    }
    return content;
}

// Lines of a file written with CR LF or with bare LF; the terminator is not part of a line.
class Lines {
public:
    // Splits at each LF and drops one CR before it: "110\r\nabc" gives "110" and "abc". A
    // terminator at the very end adds no empty line after it.
    Lines(const std::string& path, const std::string& content) {
        for (std::size_t start = 0; start < content.size();) {
            std::size_t nl = content.find('\n', start);
            const std::size_t end = nl == std::string::npos ? content.size() : nl;
            std::string line = content.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines_.push_back(std::move(line));
            // Without a last LF, end is the content's size, so this steps past it and ends the
            // loop.
            start = end + 1;
        }
        // Three characters cover flags 0 to 2; a missing fourth reads as 0. As an empty file fails
        // here too, a constructed object has at least one line, which Flag relies on.
        if (Line(1).size() < 3) {
            throw std::invalid_argument(res::Latin1(
                QCoreApplication::translate(
                    "WifiSettingsFile",
                    "The settings file %1 is damaged: its first line must hold the flags.")
                    .arg(res::FromLatin1(path))));
        }
    }

    // Line n (1-7); a missing line is empty.
    std::string Line(std::size_t n) const {
        // n counts from 1, so 0 must not be passed.
        return n <= lines_.size() ? lines_[n - 1] : std::string();
    }

    // Flag k (0-3) of line 1: the low four bits of its character; past the line's end, 0.
    int Flag(std::size_t k) const {
        const std::string& line = lines_.front();
        // The digit '1' is 0x31, and its low four bits give 1. Other characters are not refused:
        // 'A' (0x41) gives 1 as well.
        return k < line.size() ? line[k] & 0x0F : 0;
    }

private:
    std::vector<std::string> lines_;
};

// The file's lines; nullopt when it cannot be opened.
std::optional<Lines> ReadLines(const std::string& path) {
    const std::optional<std::string> content = ReadFile(path);
    if (!content) {
        return std::nullopt;
    }
    return Lines(path, *content);
}

}  // namespace

std::string Ipv4Bytes(const std::string& dotted) {
    in_addr address{};
    // inet_pton stops at the first NUL, so text with a valid address before a NUL would otherwise
    // pass.
    if (dotted.find('\0') != std::string::npos ||
        inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(&address.s_addr), 4);
}

LinkSettings LoadLinkSettings(const std::string& path) {
    LinkSettings s;
    const std::optional<Lines> file = ReadLines(path);
    if (!file) {
        return s;
    }
    s.wifiEnabled = file->Flag(0);
    s.internet = file->Flag(2);
    s.remoteIsName = file->Flag(3);
    s.netPort = cmd::ParseInteger(file->Line(4));
    // Only the field that fits the flag is filled; the other stays empty.
    if (s.remoteIsName != 0) {
        s.remoteName = file->Line(5);
    } else {
        s.remoteAddr = Ipv4Bytes(file->Line(5));
    }
    s.dnsAddress = file->Line(6);
    return s;
}

// No value means a damaged file here, not a missing one, which still gives the defaults.
std::optional<LinkSettings> LoadLinkSettingsTelling(const std::string& path) {
    try {
        return LoadLinkSettings(path);
    } catch (const std::invalid_argument& e) {
        quorvel::Ui().MessageBox(e.what(), quorvel::kAppCaption, quorvel::MB_ICONERROR);
        return std::nullopt;
    }
}

WifiSettings LoadWifiSettings(const std::string& path) {
    WifiSettings s;
    const std::optional<Lines> file = ReadLines(path);
    if (!file) {
        return s;
    }
    s.wifiEnabled = file->Flag(0);
    s.security = file->Flag(1);
    s.network = file->Flag(2);
    s.remoteIsName = file->Flag(3);
    s.ssid = file->Line(2);
    quorvel::UnprotectedText wifiPassword = quorvel::UnprotectText(file->Line(3));
    s.port = file->Line(4);
    s.remoteAddress = file->Line(5);
    s.dnsService = file->Line(6);
    quorvel::UnprotectedText dnsPassword = quorvel::UnprotectText(file->Line(7));
    s.wifiPassword = std::move(wifiPassword.text);
    s.dnsPassword = std::move(dnsPassword.text);
    // One flag serves both passwords, so it does not tell which of them could not be opened.
    s.passwordUnreadable = wifiPassword.unreadable || dnsPassword.unreadable;
    return s;
}

SaveResult SaveWifiSettings(const WifiSettings& settings, const std::string& path) {
    // The digits stand in the order in which Flag(0) to Flag(3) read them back.
    std::string content = {cmd::FlagDigit(settings.wifiEnabled), cmd::FlagDigit(settings.security),
                           cmd::FlagDigit(settings.network), cmd::FlagDigit(settings.remoteIsName)};
    content += "\r\n";
    const auto text = [&content](std::string_view value) {
        content += cmd::SingleLine(value);
        content += "\r\n";
    };
    std::string error;
    // An empty password stays an empty line: there is nothing to protect, and no key is needed.
    const auto secret = [&](std::string_view value) {
        // Cut before the test for empty, so a password that begins with a line break counts as
        // empty.
        value = cmd::SingleLine(value);
        if (value.empty()) {
            content += "\r\n";
            return true;
        }
        const std::optional<std::string> line = quorvel::ProtectText(value, &error);
        if (!line) {
            return false;
        }
        content += *line;
        content += "\r\n";
        return true;
    };
    text(settings.ssid);
    bool sealed = secret(settings.wifiPassword);
    text(settings.port);
    text(settings.remoteAddress);
    text(settings.dnsService);
    // Once the first password has failed the second is not tried, so error keeps the first reason.
    // The text is then a line short, but it is thrown away below.
    sealed = sealed && secret(settings.dnsPassword);
    // Returns before the file is replaced, so the previous settings stay on disk.
    if (!sealed) {
        return {false, res::Latin1(QCoreApplication::translate(
                                       "WifiSettingsFile", "The settings were not saved to %1. %2")
                                       .arg(res::FromLatin1(path), res::FromLatin1(error)))};
    }
    if (!quorvel::ReplacePrivateFile(path, content, &error)) {
        return {false, res::Latin1(QCoreApplication::translate("WifiSettingsFile",
                                                               "The settings were not saved: %1")
                                       .arg(res::FromLatin1(error)))};
    }
    return {true, {}};
}
