#pragma once

#include <array>
#include <deque>
#include <string>
#include <string_view>

// The friendly names that the operator gave to instruments, keyed by serial number, and their file
// DevicesDB.str: a little-endian int32 count followed by that many 60-byte records.

inline constexpr int kSerialFieldSize = 20;
inline constexpr int kNameFieldSize = 40;
inline constexpr int kDeviceTableSize = 255;  // records the file keeps
inline constexpr const char* kDevicesDbFile = "DevicesDB.str";

struct DeviceRecord {
    char szSerial[kSerialFieldSize];  // the serial number's key (DeviceKey), NUL-terminated
    char szName[kNameFieldSize];      // NUL-terminated
};
static_assert(sizeof(DeviceRecord) == 60, "the file's record layout");

// A serial number as its record stores it. Serial numbers of up to 19 characters are kept byte for
// byte. A longer one (up to 29 come over the network, any length from the serial-number dialog)
// becomes its first 8 characters, '~' and 10 base-32 digits of a 64-bit hash of the whole text:
// it fits the field, is readable, and two different long serial numbers get different keys (a
// chance of 2^-50 per pair that they do not).
std::string DeviceKey(std::string_view serial);

// Stores a serial number (as its key) into szSerial and, as the fresh name, into szName.
void SetRecordSerial(DeviceRecord& record, std::string_view serial);
// Stores a name, cut to what szName holds.
void SetRecordName(DeviceRecord& record, std::string_view name);

// The records by index. Indices 0 to 254 are the file's records; when those are all taken,
// further instruments get records from 255 on that live in memory only, for the life of the
// process, so an index once handed out never changes meaning. Any other index throws
// std::out_of_range instead of reaching past the table.
class DeviceRecords {
public:
    DeviceRecord& operator[](int index);
    const DeviceRecord& operator[](int index) const;
    bool IsValid(int index) const;

private:
    friend class DeviceTable;
    std::array<DeviceRecord, kDeviceTableSize> m_table{};
    std::deque<DeviceRecord> m_overflow;  // stable references as it grows
};

// The name table that the main window owns and registers in g_pDeviceTable.
class DeviceTable {
public:
    explicit DeviceTable(std::string path = kDevicesDbFile);

    // Reads the file into the table. A missing file is created with a count of zero (mode 0600).
    // A file that exists but cannot be read, or is no regular file (a FIFO is never waited on),
    // is reported and left untouched, and saving is refused until a load succeeds. A damaged count
    // loads the whole records the file really holds, at most 255. Returns whether the file was read
    // or created.
    bool LoadDevicesDB();

    // Replaces the existing file by the count and the file's records: written beside it, synced
    // and renamed over it, so a failed save leaves the old file byte for byte. Failures are
    // reported to the operator, naming the file. Returns whether everything was written.
    bool SaveDevicesDB();

    // Index of the record for the serial number; a new serial number gets a record named after
    // it, and the table is saved. When the file's records are all taken the new record lives in
    // memory only, and the operator is told once that such names cannot be kept. A table that was
    // never loaded reads its file first, so an instrument found before the first list build
    // cannot overwrite the names kept there.
    // With keep false (a serial number any network peer can claim), a new serial number gets a
    // record in memory only, without a word, until Keep is asked for it.
    int FindOrAdd(std::string_view serial, bool keep = true);

    // Makes the record at index one of the file's and saves the table, when it lives in memory
    // only and the file has room (the instrument was made current, or is being named). Returns
    // the index under which the record is kept now: the file's, or index as it was.
    int Keep(int index);

    // Whether any record in use (memory-only ones included) has this name, ignoring letter case
    // (of every Latin-1 letter, as the names are stored).
    bool NameInUse(std::string_view name) const;

    const std::string& Path() const { return m_strPath; }

    int m_nDeviceCount = 0;  // records of the file in use: 0 to 255
    DeviceRecords m_devices;

private:
    void Report(std::string& last, const std::string& text);

    std::string m_strPath;
    bool m_bMayWrite = true;  // false while an existing file could not be read
    bool m_bLoaded = false;   // a load was tried
    bool m_bToldFull = false;
    std::string m_strLoadError;  // the last failure shown, so a lasting one is shown once
    std::string m_strSaveError;
};

// The table in use, registered by the main window; null until then.
extern DeviceTable* g_pDeviceTable;

// Index of the current instrument's record, -1 when there is none.
extern int g_nCurrentDevice;

// FindOrAdd on g_pDeviceTable; -1 when no table is registered.
int FindOrAddDevice(const std::string& serial, bool keep = true);
