/*
 * Maps a serial number to a record index and a name, over two stores: a fixed table mirrored in
 * the file and a growing list in memory. A lookup turns the serial number into its key and
 * searches the file's records, then the memory ones, before adding a record. Loading has to come
 * before saving, or an empty table would replace the stored names; a lookup therefore loads first
 * when no load was tried. The load's outcome decides whether saves are allowed, and a save writes
 * the whole table, not one record.
 */
#include "link/device_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/private_file.h"
#include "platform/ui_seam.h"
#include "platform/unique_fd.h"
#include "texts/string_table.h"

DeviceTable* g_pDeviceTable = nullptr;
int g_nCurrentDevice = -1;

namespace {

constexpr std::size_t kMaxPlainSerial = kSerialFieldSize - 1;
constexpr std::size_t kKeyPrefix = 8;
// Each digit carries 5 bits, so 50 of the hash's 64 bits are kept. Prefix, '~' and digits make 8 +
// 1 + 10 = 19, exactly kMaxPlainSerial; a longer key would be cut by CopyField, and FindOrAdd,
// which compares the uncut key, would never find its record again.
constexpr int kKeyHashDigits = 10;
constexpr std::size_t kRecordSize = sizeof(DeviceRecord);

// The result ends up in keys stored in the file: changing a constant or a step here would orphan
// the records of long serial numbers.
std::uint64_t Hash64(std::string_view text) {
    // FNV-1a, then a finaliser that spreads every input bit over the digits we keep.
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const char c : text) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // flip the upper bits of h too.
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

// Cuts the text to size - 1 bytes and zeroes the rest, so the field is terminated and no tail of
// an older, longer text reaches the file. A 45-character name in the 40-byte field keeps 39
// characters. size must be at least 1, or size - 1 wraps round.
void CopyField(char* field, std::size_t size, std::string_view text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

// Names are Latin-1 text: letters of both halves fold, not only ASCII (the signs at 0xD7 and
// 0xF7 and the letters without a single-byte partner stay as they are).
unsigned char FoldCase(char c) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
        return static_cast<unsigned char>(u + 0x20);
    }
    return u;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes b's length from a and would read past
    // a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldCase(x) == FoldCase(y);
           });
}

// Reads up to size bytes; returns the count, or -1 on a read error.
ssize_t ReadAll(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        // End of file is no error: the caller gets the shorter count and works out how many
        // records it holds.
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // The offset is passed explicitly, so after a partial write the next round goes on at byte
        // done, counted from the start of the file.
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write of zero bytes sets no errno; this gives the caller a reason to show.
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::int32_t ReadLe32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift, as p[3] << 24 on a plain int could run
    // into the sign bit. Assembling by hand keeps the file's byte order independent of the
    // machine's.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

void WriteLe32(char* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

}  // namespace

std::string DeviceKey(std::string_view serial) {
    // 19 characters still go through unchanged; from 20 on the text is hashed.
    if (serial.size() <= kMaxPlainSerial) {
        return std::string(serial);
    }
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    std::string key(serial.substr(0, kKeyPrefix));
    key += '~';
    std::uint64_t h = Hash64(serial);
    for (int i = 0; i < kKeyHashDigits; ++i) {
        // Takes the lowest 5 bits first: a remainder of 17 gives 'h', then the shift brings up the
        // next 5. The order is part of the stored key.
        key += kDigits[h & 31];
        h >>= 5;
    }
    return key;
}

void SetRecordSerial(DeviceRecord& record, std::string_view serial) {
    const std::string key = DeviceKey(serial);
    CopyField(record.szSerial, sizeof record.szSerial, key);
    // The fresh name is the key, so a long serial number shows up in its shortened form until it
    // is renamed.
    CopyField(record.szName, sizeof record.szName, key);
}

void SetRecordName(DeviceRecord& record, std::string_view name) {
    // Changes memory only; the name reaches the file with the next SaveDevicesDB.
    CopyField(record.szName, sizeof record.szName, name);
}

DeviceRecord& DeviceRecords::operator[](int index) {
    // as_const selects the const overload, which holds the range checks; casting const away is
    // sound because this object is not const here.
    return const_cast<DeviceRecord&>(std::as_const(*this)[index]);
}

const DeviceRecord& DeviceRecords::operator[](int index) const {
    // Accepts the whole fixed table, including slots at or above m_nDeviceCount. Memory records
    // start at 255 even while the table is nearly empty: with three of them, 257 is the last valid
    // index and 258 throws.
    if (index >= 0 && index < kDeviceTableSize) {
        return m_table[static_cast<std::size_t>(index)];
    }
    if (IsValid(index)) {
        return m_overflow[static_cast<std::size_t>(index - kDeviceTableSize)];
    }
    throw std::out_of_range("no name record " + std::to_string(index));
}

bool DeviceRecords::IsValid(int index) const {
    return index >= 0 && index < kDeviceTableSize + static_cast<int>(m_overflow.size());
}

DeviceTable::DeviceTable(std::string path) : m_strPath(std::move(path)) {}

void DeviceTable::Report(std::string& last, const std::string& text) {
    // The load and the save each pass their own last text and clear it on success, so the same
    // failure is shown again after a success in between.
    if (text == last) {
        return;
    }
    last = text;
    quorvel::Ui().MessageBox(text, quorvel::kAppCaption, quorvel::MB_OK | quorvel::MB_ICONERROR);
}

bool DeviceTable::LoadDevicesDB() {
    // Set before the outcome is known, so FindOrAdd and Keep do not repeat a failed load at each
    // call.
    m_bLoaded = true;
    bool notRegular = false;
    quorvel::UniqueFd file = quorvel::OpenRegularForReading(m_strPath, &notRegular);
    if (!file.IsValid() && errno == ENOENT && !notRegular) {
        m_nDeviceCount = 0;
        m_bMayWrite = true;
        // Mode 0600 like the settings file: the names say which instruments this user runs.
        quorvel::UniqueFd created(
            open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        // Four zero bytes are a complete file: a count of 0 and no records. O_EXCL above makes the
        // open fail if a file has appeared meanwhile, rather than write into it.
        const char zero[4] = {};
        bool ok = created.IsValid() && WriteAll(created.Get(), zero, sizeof zero);
        // Taken before Close, which may change errno; a close error counts only when nothing
        // failed earlier.
        int err = errno;
        if (created.Close() != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            Report(m_strLoadError,
                   res::Latin1(QCoreApplication::translate("DeviceTable", "Cannot create %1: %2.")
                                   .arg(res::FromLatin1(m_strPath),
                                        QString::fromLocal8Bit(std::strerror(err)))));
            return false;
        }
        m_strLoadError.clear();
        return true;
    }

    // Whatever happens below, the file on disk is left as it is.
    const auto fail = [this](const QString& text, int err) {
        m_nDeviceCount = 0;
        m_bMayWrite = false;
        Report(m_strLoadError, res::Latin1(text.arg(res::FromLatin1(m_strPath),
                                                    QString::fromLocal8Bit(std::strerror(err)))));
        return false;
    };
    if (notRegular) {
        m_nDeviceCount = 0;
        m_bMayWrite = false;
        Report(m_strLoadError,
               res::Latin1(QCoreApplication::translate(
                               "DeviceTable",
                               "Cannot read the instrument names in %1: it is not a regular file. "
                               "Remove it or move it away, and Quorvel creates a new one.")
                               .arg(res::FromLatin1(m_strPath))));
        return false;
    }
    if (!file.IsValid()) {
        return fail(QCoreApplication::translate("DeviceTable",
                                                "Cannot open the instrument names in %1: %2. Names "
                                                "are not saved until it can be read."),
                    errno);
    }
    // Room for the count and 255 records, 4 + 60 * 255 = 15304 bytes; anything after that in the
    // file is not read.
    std::vector<char> data(4 + kRecordSize * kDeviceTableSize);
    const ssize_t got = ReadAll(file.Get(), data.data(), data.size());
    // Saved before Reset closes the file, which may overwrite errno.
    const int readErrno = errno;
    file.Reset();
    if (got < 0) {
        return fail(QCoreApplication::translate("DeviceTable",
                                                "Cannot read the instrument names in %1: %2. Names "
                                                "are not saved until it can be read."),
                    readErrno);
    }

    // Whole records present, as far as the table keeps them; a count that is negative or claims
    // more than that is not believed.
    const int present =
        got < 4 ? 0 : static_cast<int>((static_cast<std::size_t>(got) - 4) / kRecordSize);
    const std::int32_t stored =
        got >= 4 ? ReadLe32(reinterpret_cast<const unsigned char*>(data.data())) : 0;
    // A file of 154 bytes holds (154 - 4) / 60 = 2 whole records: a stored count of 5 or -1
    // becomes 2, while a stored 1 is believed and the second record is ignored. A file shorter
    // than 4 bytes loads as an empty table.
    const int count = (stored >= 0 && stored <= present) ? stored : present;

    for (int i = 0; i < count; ++i) {
        DeviceRecord& record = m_devices.m_table[static_cast<std::size_t>(i)];
        // The raw copy works because a record is 60 bytes of char, with neither padding nor byte
        // order to convert.
        std::memcpy(&record, data.data() + 4 + kRecordSize * static_cast<std::size_t>(i),
                    kRecordSize);
        // A field without its terminator must not run into the next one.
        record.szSerial[kSerialFieldSize - 1] = '\0';
        record.szName[kNameFieldSize - 1] = '\0';
    }
    m_nDeviceCount = count;
    m_bMayWrite = true;
    m_strLoadError.clear();
    return true;
}

bool DeviceTable::SaveDevicesDB() {
    if (!m_bMayWrite) {
        Report(m_strSaveError,
               res::Latin1(QCoreApplication::translate("DeviceTable",
                                                       "The instrument names were not saved: %1 "
                                                       "could not be read and is left as it is.")
                               .arg(res::FromLatin1(m_strPath))));
        return false;
    }
    // why names the file and the reason.
    const auto fail = [this](const QString& why) {
        Report(m_strSaveError, res::Latin1(QCoreApplication::translate(
                                               "DeviceTable",
                                               "Cannot write the instrument names: %1. The names "
                                               "saved before are kept.")
                                               .arg(why)));
        return false;
    };
    // The table replaces the file that was loaded; one removed or replaced by something else
    // since then is not brought back behind the operator's back.
    struct stat st {};
    // A missing file therefore fails the save; only LoadDevicesDB creates one.
    if (stat(m_strPath.c_str(), &st) != 0) {
        return fail(res::FromLatin1(m_strPath) + QStringLiteral(": ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(QCoreApplication::translate("DeviceTable", "%1 is not a regular file")
                        .arg(res::FromLatin1(m_strPath)));
    }
    // m_nDeviceCount is public, so it is clamped before it sizes the copy. Three records give 4 +
    // 180 = 184 bytes.
    const int count = std::clamp(m_nDeviceCount, 0, kDeviceTableSize);
    std::string data(4 + kRecordSize * static_cast<std::size_t>(count), '\0');
    WriteLe32(data.data(), count);
    if (count > 0) {
        std::memcpy(data.data() + 4, m_devices.m_table.data(),
                    kRecordSize * static_cast<std::size_t>(count));
    }
    // Written beside the file and renamed over it: a full disk or a crash leaves the old file
    // whole instead of a torn one.
    std::string error;
    if (!quorvel::ReplacePrivateFile(m_strPath, data, &error)) {
        return fail(QString::fromLocal8Bit(error));
    }
    m_strSaveError.clear();
    return true;
}

int DeviceTable::FindOrAdd(std::string_view serial, bool keep) {
    if (!m_bLoaded) {
        LoadDevicesDB();
    }
    const std::string key = DeviceKey(serial);
    for (int i = 0; i < m_nDeviceCount; ++i) {
        if (key == m_devices.m_table[static_cast<std::size_t>(i)].szSerial) {
            return i;
        }
    }
    for (std::size_t j = 0; j < m_devices.m_overflow.size(); ++j) {
        if (key == m_devices.m_overflow[j].szSerial) {
            // A record found here stays in memory even when keep is true; only Keep moves it to
            // the file.
            return kDeviceTableSize + static_cast<int>(j);
        }
    }
    if (keep && m_nDeviceCount < kDeviceTableSize) {
        const int index = m_nDeviceCount;
        SetRecordSerial(m_devices.m_table[static_cast<std::size_t>(index)], serial);
        ++m_nDeviceCount;
        // The result is not needed: a failure is reported inside, and the record keeps its index
        // in memory and goes out with a later save that succeeds.
        SaveDevicesDB();
        return index;
    }
    DeviceRecord record{};
    SetRecordSerial(record, serial);
    m_devices.m_overflow.push_back(record);
    if (keep && !m_bToldFull) {
        m_bToldFull = true;
        quorvel::Ui().MessageBox(
            res::Latin1(QCoreApplication::translate(
                            "DeviceTable",
                            "The instrument names in %1 are full (255 instruments). Further "
                            "instruments are listed, but their names are not kept after Quorvel "
                            "ends.")
                            .arg(res::FromLatin1(m_strPath))),
            quorvel::kAppCaption, quorvel::MB_OK | quorvel::MB_ICONWARNING);
    }
    // The first memory record gets 255 + 1 - 1 = 255.
    return kDeviceTableSize + static_cast<int>(m_devices.m_overflow.size()) - 1;
}

int DeviceTable::Keep(int index) {
    // Indices of the file's records and invalid ones come back unchanged.
    if (index < kDeviceTableSize || !m_devices.IsValid(index)) {
        return index;
    }
    if (!m_bLoaded) {
        LoadDevicesDB();
    }
    DeviceRecord& transient = m_devices[index];
    // The file may have got a record of its own for this serial number meanwhile.
    for (int i = 0; i < m_nDeviceCount; ++i) {
        if (std::strncmp(transient.szSerial,
                         m_devices.m_table[static_cast<std::size_t>(i)].szSerial,
                         kSerialFieldSize) == 0) {
            // The file's record wins, with the name stored there.
            return i;
        }
    }
    if (m_nDeviceCount >= kDeviceTableSize || !m_bMayWrite) {
        return index;
    }
    const int kept = m_nDeviceCount;
    // Copied and counted before the save, because SaveDevicesDB writes the first m_nDeviceCount
    // records. With three in the file, index 256 moves to 3 and the count becomes 4; if the save
    // fails, the count drops back to 3 and 256 stays in use.
    m_devices.m_table[static_cast<std::size_t>(kept)] = transient;
    ++m_nDeviceCount;
    if (!SaveDevicesDB()) {
        --m_nDeviceCount;
        return index;
    }
    // The memory-only record answers to nothing any more: the file's stands for the instrument.
    transient = DeviceRecord{};
    return kept;
}

// An instrument's own present name counts as in use too.
bool DeviceTable::NameInUse(std::string_view name) const {
    for (int i = 0; i < m_nDeviceCount; ++i) {
        if (EqualsIgnoringCase(m_devices.m_table[static_cast<std::size_t>(i)].szName, name)) {
            return true;
        }
    }
    return std::any_of(
        m_devices.m_overflow.begin(), m_devices.m_overflow.end(),
        [name](const DeviceRecord& r) { return EqualsIgnoringCase(r.szName, name); });
}

int FindOrAddDevice(const std::string& serial, bool keep) {
    // Callers have to check for -1 before using the result as an index.
    return g_pDeviceTable != nullptr ? g_pDeviceTable->FindOrAdd(serial, keep) : -1;
}
