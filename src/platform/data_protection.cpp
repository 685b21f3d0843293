/*
 * Turns a text into one printable line and back, using libsodium's secret-key encryption. The line
 * is a prefix followed by the base64 of nonce, MAC and padded ciphertext. ProtectText reads the
 * user's key file and creates it on first use; UnprotectText only reads it, so lines made with a
 * lost key stay unreadable. Text without the prefix comes back unchanged. Key and padded text sit
 * in types that wipe themselves on every return path.
 */
#include "platform/data_protection.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/private_file.h"
#include "platform/unique_fd.h"

namespace quorvel {
namespace {

// A reason in the interface's language, as single-byte text.
std::string Reason(const char* text) {
    return QCoreApplication::translate("DataProtection", text).toLatin1().toStdString();
}

// Texts are padded to whole blocks, so the length of a line tells the text's length only to within
// 64 bytes.
constexpr std::size_t kPadBlock = 64;
constexpr std::size_t kNonce = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMac = crypto_secretbox_MACBYTES;

// The static runs sodium_init once; it returns 1 if the library was already initialised, hence >=
// 0.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Key bytes that are wiped when they go out of scope.
struct Key {
    std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
    Key() = default;
    // Copying is ruled out so that the key is not duplicated by accident.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Plain-text bytes that are wiped when they go out of scope.
struct Wiped {
    std::vector<unsigned char> bytes;
    explicit Wiped(std::size_t n) : bytes(n) {}
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    ~Wiped() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Call it straight after the failing call, before anything else can change errno.
std::string ErrnoText() {
    return std::strerror(errno);
}

// Prefers an absolute HOME, then the effective user's passwd entry; empty if neither gives a
// directory.
std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::string KeyDir() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/quorvel";
    }
    const std::string home = HomeDir();
    return home.empty() ? std::string() : home + "/.config/quorvel";
}

// Creates the missing directories of `dir`, each 0700.
bool MakeDirs(const std::string& dir, std::string* why) {
    // Walks the path from the top: for "/a/b" it makes "/a", then "/a/b", and ends when no further
    // slash is found. Directories that exist keep their mode.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = dir.find('/', slash + 1);
        const std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = part + ": " + ErrnoText();
            return false;
        }
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the result is checked
    // here.
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = dir + ": " + Reason(QT_TRANSLATE_NOOP("DataProtection", "not a directory"));
        return false;
    }
    return true;
}

enum class KeyState { Ok, Missing, Bad };

// Missing is returned for ENOENT alone, the one case in which ProtectText makes a new key.
// Anything else is Bad, so that a damaged or unreadable key file is not replaced. The key may be
// used only after Ok.
KeyState ReadKey(const std::string& path, Key& key, std::string* why) {
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const int fd = file.Get();
    if (fd < 0) {
        if (errno == ENOENT) {
            return KeyState::Missing;
        }
        *why = path + ": " + ErrnoText();
        return KeyState::Bad;
    }
    KeyState state = KeyState::Bad;
    struct stat st {};
    // Checks the open descriptor, not the path, so that the file examined is the file read.
    if (fstat(fd, &st) != 0) {
        *why = path + ": " + ErrnoText();
    } else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        *why = path + ": " +
               Reason(QT_TRANSLATE_NOOP("DataProtection", "not a key file of this user"));
    } else if (st.st_size != static_cast<off_t>(key.bytes.size())) {
        *why = path + ": " + Reason(QT_TRANSLATE_NOOP("DataProtection", "the key file is damaged"));
    } else {
        if ((st.st_mode & 077) != 0) {
            fchmod(fd, 0600);  // someone loosened it; ours to tighten
        }
        if (read(fd, key.bytes.data(), key.bytes.size()) ==
            static_cast<ssize_t>(key.bytes.size())) {
            state = KeyState::Ok;
        } else {
            *why = path + ": " +
                   Reason(QT_TRANSLATE_NOOP("DataProtection", "the key file cannot be read"));
        }
    }
    return state;
}

// Makes a new key under a temporary name and links it into place, so that two first uses at
// the same moment agree on one key.
KeyState CreateKey(const std::string& dir, const std::string& path, Key& key, std::string* why) {
    if (!MakeDirs(dir, why)) {
        return KeyState::Bad;
    }
    randombytes_buf(key.bytes.data(), key.bytes.size());
    const std::string tmp = WritePrivateTempFile(
        path, std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()),
        why);
    if (tmp.empty()) {
        return KeyState::Bad;
    }
    // link fails if the path already exists, where rename would replace another process's key.
    if (link(tmp.c_str(), path.c_str()) == 0) {
        unlink(tmp.c_str());
        return KeyState::Ok;
    }
    // Saved because the calls below may overwrite errno.
    const int linkError = errno;
    if (linkError == EEXIST) {
        unlink(tmp.c_str());
        return ReadKey(path, key, why);  // another process was first
    }
    if ((linkError == EPERM || linkError == EOPNOTSUPP) && rename(tmp.c_str(), path.c_str()) == 0) {
        return KeyState::Ok;  // a file system without hard links
    }
    *why = path + ": " + std::strerror(linkError);
    unlink(tmp.c_str());
    return KeyState::Bad;
}

}  // namespace

std::string ProtectionKeyPath() {
    const std::string dir = KeyDir();
    return dir.empty() ? std::string() : dir + "/protection.key";
}

bool IsProtectedText(std::string_view line) {
    return line.starts_with(kProtectedPrefix);
}

std::optional<std::string> ProtectText(std::string_view plain, std::string* error) {
    std::string why;
    const std::string path = ProtectionKeyPath();
    Key key;
    KeyState state = KeyState::Bad;
    if (!SodiumReady()) {
        why = Reason(QT_TRANSLATE_NOOP("DataProtection", "the cryptography library cannot start"));
    } else if (path.empty()) {
        why = Reason(QT_TRANSLATE_NOOP("DataProtection", "no home directory for the key file"));
    } else {
        state = ReadKey(path, key, &why);
        if (state == KeyState::Missing) {
            state = CreateKey(KeyDir(), path, key, &why);
        }
    }
    if (state != KeyState::Ok) {
        if (error != nullptr) {
            *error =
                QCoreApplication::translate("DataProtection", "Cannot protect the password: %1")
                    .arg(QString::fromLatin1(why.data(), static_cast<qsizetype>(why.size())))
                    .toLatin1()
                    .toStdString();
        }
        return std::nullopt;
    }

    // There is always room for at least one byte of padding, which sodium_pad needs: 10 bytes of
    // text take 64, and 64 take 128.
    Wiped padded((plain.size() / kPadBlock + 1) * kPadBlock);
    std::copy(plain.begin(), plain.end(), padded.bytes.begin());
    std::size_t paddedLength = 0;
    sodium_pad(&paddedLength, padded.bytes.data(), plain.size(), kPadBlock, padded.bytes.size());

    // Layout: 24 bytes of nonce, 16 of MAC, then the ciphertext; a short text gives 24 + 16 + 64 =
    // 104 bytes.
    std::vector<unsigned char> box(kNonce + kMac + paddedLength);
    // A new nonce for each call: reusing one with the same key would break the encryption. The
    // same text therefore gives a different line each time.
    randombytes_buf(box.data(), kNonce);
    crypto_secretbox_easy(box.data() + kNonce, padded.bytes.data(), paddedLength, box.data(),
                          key.bytes.data());

    const std::size_t b64Size =
        sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string b64(b64Size, '\0');
    sodium_bin2base64(b64.data(), b64Size, box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating zero, which is cut off here: 104 bytes need 141
    // characters of buffer and leave 140.
    b64.resize(std::strlen(b64.c_str()));
    return std::string(kProtectedPrefix) + b64;
}

UnprotectedText UnprotectText(std::string_view line) {
    if (!IsProtectedText(line)) {
        return {std::string(line), false};
    }
    // The flag tells an unreadable line from an empty text; every failure below returns this same
    // value.
    UnprotectedText unreadable{{}, true};
    if (!SodiumReady()) {
        return unreadable;
    }
    const std::string_view b64 = line.substr(kProtectedPrefix.size());
    if (b64.empty()) {
        return unreadable;
    }
    std::vector<unsigned char> box(b64.size());
    std::size_t boxLength = 0;
    const char* end = nullptr;
    // The whole text must decode, which `end` shows, and must give at least 104 bytes, the size
    // ProtectText makes from an empty text.
    if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &boxLength, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != b64.data() + b64.size() || boxLength < kNonce + kMac + kPadBlock) {
        return unreadable;
    }
    Key key;
    std::string why;
    if (ProtectionKeyPath().empty() || ReadKey(ProtectionKeyPath(), key, &why) != KeyState::Ok) {
        return unreadable;
    }
    Wiped padded(boxLength - kNonce - kMac);
    std::size_t plainLength = 0;
    // The MAC is verified first, so a wrong key or a changed byte fails here before any padding is
    // looked at.
    if (crypto_secretbox_open_easy(padded.bytes.data(), box.data() + kNonce, boxLength - kNonce,
                                   box.data(), key.bytes.data()) != 0 ||
        sodium_unpad(&plainLength, padded.bytes.data(), padded.bytes.size(), kPadBlock) != 0) {
        return unreadable;
    }
    // sodium_unpad leaves plainLength within the padded bytes.
    const auto plainEnd = padded.bytes.begin() + static_cast<std::ptrdiff_t>(plainLength);
    return {std::string(padded.bytes.begin(), plainEnd), false};
}

}  // namespace quorvel
