/*
 * Exercises the table that gives each instrument serial a lasting index and a name, together with
 * the file behind it: a four-byte little-endian count followed by 60-byte records. The tests lay
 * down file bytes by hand, load them, and look serials up with FindOrAdd, which appends an unknown
 * serial and saves at once. They then compare the file, the records in memory and the messages
 * collected by the recording UI. Damaged, unreadable, full and vanished files are covered as well;
 * a load or save that fails must leave what is on disk as it was.
 */
#include "link/device_db.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "registry_support.h"

namespace {

using registry_test::ReadFileBytes;
using registry_test::RecordingUi;
using registry_test::TempDir;
using registry_test::WriteFileBytes;

// Shifts put the lowest byte first whatever the host's byte order. The cast to unsigned gives
// negative counts a defined bit pattern: -1 becomes FF FF FF FF, and 300 becomes 2C 01 00 00.
std::string Le32(std::int32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    return out;
}

// The serial fills bytes 0 to 19 and the name bytes 20 to 59, zero padded. Keep serials to 19
// characters and names to 39, so that each field still ends in a zero and the record stays 60
// bytes long.
std::string Record(const std::string& serial, const std::string& name) {
    std::string out(60, '\0');
    out.replace(0, serial.size(), serial);
    out.replace(20, name.size(), name);
    return out;
}

// The stored count and the number of records are separate arguments so that a test can make them
// disagree.
std::string FileWith(std::int32_t count, int records) {
    std::string bytes = Le32(count);
    for (int i = 0; i < records; ++i) {
        bytes += Record("SN" + std::to_string(i), "name" + std::to_string(i));
    }
    return bytes;
}

// Each test gets a fixture of its own, hence a fresh directory and an empty list of boxes. The
// directory must be declared before path, whose initializer uses it.
class DeviceDb : public ::testing::Test {
protected:
    TempDir dir{"devdb"};
    std::string path = dir / "DevicesDB.str";
    RecordingUi ui;
};

TEST_F(DeviceDb, FreshFileIsFourZeroBytesAndGrowsByOneRecordPerNewSerial) {
    DeviceTable table(path);
    ASSERT_TRUE(table.LoadDevicesDB());
    EXPECT_EQ(ReadFileBytes(path), std::string(4, '\0'));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the names are the user's own, like the settings";
    EXPECT_EQ(table.m_nDeviceCount, 0);

    // An unknown serial takes the next index, gets itself as its first name, and is in the file
    // before the call returns.
    EXPECT_EQ(table.FindOrAdd("1234A"), 0);
    EXPECT_EQ(ReadFileBytes(path), Le32(1) + Record("1234A", "1234A"));

    EXPECT_EQ(table.FindOrAdd("77"), 1);
    EXPECT_EQ(table.FindOrAdd("1234A"), 0);
    EXPECT_EQ(ReadFileBytes(path), Le32(2) + Record("1234A", "1234A") + Record("77", "77"));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DeviceDb, MatchIsExactAndCaseSensitive) {
    DeviceTable table(path);
    table.LoadDevicesDB();
    const int upper = table.FindOrAdd("AB12");
    const int lower = table.FindOrAdd("ab12");
    EXPECT_NE(upper, lower);
    EXPECT_NE(table.FindOrAdd("AB1"), upper);  // a prefix is another serial
    EXPECT_EQ(table.FindOrAdd("AB12"), upper);
    EXPECT_EQ(table.m_nDeviceCount, 3);
}

TEST_F(DeviceDb, IndicesAndNamesSurviveReloads) {
    {
        DeviceTable first(path);
        first.LoadDevicesDB();
        first.FindOrAdd("A");
        first.FindOrAdd("B");
        // Changing a name touches memory only, so the explicit save is what lets the second table
        // see it.
        SetRecordName(first.m_devices[1], "Pump room");
        ASSERT_TRUE(first.SaveDevicesDB());
    }
    DeviceTable second(path);
    second.LoadDevicesDB();
    EXPECT_EQ(second.FindOrAdd("C"), 2);
    second.LoadDevicesDB();
    EXPECT_EQ(second.FindOrAdd("B"), 1);
    EXPECT_EQ(second.FindOrAdd("A"), 0);
    EXPECT_STREQ(second.m_devices[1].szName, "Pump room");
    EXPECT_STREQ(second.m_devices[2].szName, "C");
    EXPECT_TRUE(second.NameInUse("PUMP ROOM"));
    EXPECT_FALSE(second.NameInUse("Pump"));
}

// An instrument can be found (a network peer connecting at start-up) before the first list build
// has loaded the file: its names must survive, and a missing file is simply created.
TEST_F(DeviceDb, AnInstrumentFoundBeforeTheFirstLoadKeepsTheStoredNames) {
    WriteFileBytes(path, Le32(2) + Record("SN0", "Mill") + Record("SN1", "Kiln"));
    DeviceTable table(path);
    // The lookup has to load the file first. Starting from an empty table, SN1 would get index 0
    // and the save would wipe out both stored names.
    EXPECT_EQ(table.FindOrAdd("SN1"), 1);
    EXPECT_EQ(table.FindOrAdd("SN9"), 2);
    EXPECT_EQ(ReadFileBytes(path),
              Le32(3) + Record("SN0", "Mill") + Record("SN1", "Kiln") + Record("SN9", "SN9"));

    std::filesystem::remove(path);
    DeviceTable fresh(path);
    EXPECT_EQ(fresh.FindOrAdd("SN5"), 0);
    EXPECT_EQ(ReadFileBytes(path), Le32(1) + Record("SN5", "SN5"));
    EXPECT_TRUE(ui.boxes.empty());
}

// FindOrAdd has already saved OLD, while the new serial exists only in memory; the second load
// reads the file again and brings OLD back.
TEST_F(DeviceDb, UnsavedChangesAreLostAtTheNextLoad) {
    DeviceTable table(path);
    table.LoadDevicesDB();
    table.FindOrAdd("OLD");
    SetRecordSerial(table.m_devices[0], "NEW");
    table.LoadDevicesDB();
    EXPECT_STREQ(table.m_devices[0].szSerial, "OLD");
}

// A negative count, or one larger than the file can hold, gives way to the number of whole records
// present, with 255 as the ceiling. With 3 records and 30 stray bytes the file is 4 + 180 + 30
// bytes long, so 3 load. A count that fits is believed even when more records follow: 2 of 5.
TEST_F(DeviceDb, DamagedCountsLoadOnlyWholeRecordsAndLeaveTheFileAlone) {
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    } cases[] = {
        {"negative count", FileWith(-1, 3), 3},
        {"count far beyond the file", FileWith(300, 3), 3},
        {"count beyond a partial record", FileWith(10, 3) + std::string(30, 'x'), 3},
        {"more records than the table keeps", FileWith(300, 300), 255},
        {"sound count below the records present", FileWith(2, 5), 2},
        {"shorter than a count", std::string(2, '\x05'), 0},
        {"empty file", std::string(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(path, c.bytes);
        DeviceTable table(path);
        EXPECT_TRUE(table.LoadDevicesDB());
        EXPECT_EQ(table.m_nDeviceCount, c.expected);
        // Loading repairs nothing on disk; the damaged bytes stay until something is saved.
        EXPECT_EQ(ReadFileBytes(path), c.bytes);
        if (c.expected > 0) {
            EXPECT_STREQ(table.m_devices[c.expected - 1].szSerial,
                         ("SN" + std::to_string(c.expected - 1)).c_str());
        }
        // Index 0 is right for each row: SN0 is either the first loaded record or the first one
        // added to an empty table.
        EXPECT_EQ(table.FindOrAdd("SN0"), 0);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DeviceDb, SavingAfterADamagedCountWritesASoundTable) {
    WriteFileBytes(path, FileWith(-7, 2) + std::string(10, 'x'));
    DeviceTable table(path);
    table.LoadDevicesDB();
    // The count of -7 is ignored and the two whole records load, so the new serial becomes the
    // third, at byte 4 + 2 * 60 = 124.
    EXPECT_EQ(table.FindOrAdd("FRESH"), 2);
    const std::string bytes = ReadFileBytes(path);
    // The length is asserted first because substr throws when its start lies past the end.
    ASSERT_GE(bytes.size(), 4u + 3 * 60);
    EXPECT_EQ(bytes.substr(0, 4), Le32(3));
    EXPECT_EQ(bytes.substr(4 + 2 * 60, 60), Record("FRESH", "FRESH"));

    DeviceTable again(path);
    again.LoadDevicesDB();
    EXPECT_EQ(again.m_nDeviceCount, 3);
}

// No zero byte anywhere in the record: the loaded fields must still end in one, leaving 19 of 20
// and 39 of 40 characters. Otherwise strlen would run from the serial on into the name and beyond.
TEST_F(DeviceDb, FieldsWithoutTerminatorStayInsideTheirField) {
    WriteFileBytes(path, Le32(1) + std::string(60, 'Z'));
    DeviceTable table(path);
    table.LoadDevicesDB();
    EXPECT_EQ(std::strlen(table.m_devices[0].szSerial), 19u);
    EXPECT_EQ(std::strlen(table.m_devices[0].szName), 39u);
}

TEST_F(DeviceDb, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
    // A directory in the file's place opens but cannot be read, whoever runs the test.
    std::filesystem::create_directory(path);
    // A file inside shows at the end that the directory was neither replaced nor emptied.
    std::filesystem::path inside = std::filesystem::path(path) / "keep";
    WriteFileBytes(inside.string(), "x");

    DeviceTable table(path);
    EXPECT_FALSE(table.LoadDevicesDB());
    EXPECT_EQ(table.m_nDeviceCount, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].find(path), std::string::npos) << ui.boxes[0];

    EXPECT_EQ(table.FindOrAdd("SN1"), 0);  // still usable for this run
    EXPECT_EQ(ui.boxes.size(), 2u);
    table.LoadDevicesDB();  // the same lasting failure is not shown again
    EXPECT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::exists(inside));
}

// Nothing but a regular file is read: a FIFO would block the open (before any window) for as
// long as nobody writes to it.
TEST_F(DeviceDb, AFifoInTheFilesPlaceIsReportedWithoutWaitingAndLeftAlone) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    DeviceTable table(path);
    EXPECT_FALSE(table.LoadDevicesDB());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].find("not a regular file"), std::string::npos) << ui.boxes[0];
    EXPECT_EQ(table.FindOrAdd("SN1"), 0);  // listed for this run, not saved over the FIFO
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A save that cannot be completed (here a file-size limit, as a full disk would) leaves the
// file as it was, byte for byte, and tells the operator.
TEST_F(DeviceDb, AFailedSaveLeavesTheOldFileWhole) {
    // The sizes are chosen around the 4096-byte limit below: 68 records take 4 + 68 * 60 = 4084
    // bytes and fit, while 69 take 4144 and do not.
    WriteFileBytes(path, FileWith(68, 68));
    const std::string before = ReadFileBytes(path);
    DeviceTable table(path);
    ASSERT_TRUE(table.LoadDevicesDB());

    struct sigaction ignore {};
    struct sigaction previousAction {};
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the save can handle.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    rlimit previousLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit small = previousLimit;
    small.rlim_cur = 4096;  // less than the 69 records to come
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int index = table.FindOrAdd("SN-NEW");
    // Limit and signal action belong to the whole process, so both are restored before any result
    // is checked; a failing ASSERT in between would return early and leave them to later tests.
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    // The save failed, yet the instrument has its index and stays in the table for this run.
    EXPECT_EQ(index, 68);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].find(path), std::string::npos) << ui.boxes[0];
    EXPECT_EQ(ReadFileBytes(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "DevicesDB.str") << "nothing left behind";
    }
    // Once space is back the next save writes the whole table.
    SetRecordName(table.m_devices[index], "New pump");
    ASSERT_TRUE(table.SaveDevicesDB());
    EXPECT_EQ(ReadFileBytes(path), Le32(69) + before.substr(4) + Record("SN-NEW", "New pump"));
}

// Only loading creates a missing file. A save that finds it gone reports that and does not bring
// it back, though the serial still gets an index.
TEST_F(DeviceDb, AFileRemovedAfterLoadingIsReportedWhenSaving) {
    DeviceTable table(path);
    table.LoadDevicesDB();
    std::filesystem::remove(path);
    EXPECT_EQ(table.FindOrAdd("SN1"), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].find(path), std::string::npos) << ui.boxes[0];
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The file holds at most 255 records. Further serials get indices from 255 upwards, and the file
// is not rewritten for them.
TEST_F(DeviceDb, SerialsBeyondTheFilesCapacityAreListedButKeptInMemoryOnly) {
    WriteFileBytes(path, FileWith(255, 255));
    const std::string before = ReadFileBytes(path);
    DeviceTable table(path);
    table.LoadDevicesDB();

    const int first = table.FindOrAdd("EXTRA-1");
    const int second = table.FindOrAdd("EXTRA-2");
    EXPECT_EQ(first, 255);
    EXPECT_EQ(second, 256);
    EXPECT_EQ(ui.boxes.size(), 1u);  // told once
    EXPECT_STREQ(table.m_devices[first].szName, "EXTRA-1");
    EXPECT_EQ(ReadFileBytes(path), before);

    // A reload (every list rebuild) keeps their indices and in-memory names.
    SetRecordName(table.m_devices[second], "Tank 2");
    table.LoadDevicesDB();
    EXPECT_EQ(table.FindOrAdd("EXTRA-2"), second);
    EXPECT_EQ(table.FindOrAdd("SN254"), 254);
    EXPECT_TRUE(table.NameInUse("tank 2"));
    // The count covers the file's records only, so the two extra entries lie beyond it and it must
    // not serve as the bound for valid indices.
    EXPECT_EQ(table.m_nDeviceCount, 255);
    EXPECT_EQ(ui.boxes.size(), 1u);

    // 255 stored and 2 extra entries make 0 to 256 the valid range; indexing outside it throws.
    EXPECT_TRUE(table.m_devices.IsValid(256));
    EXPECT_FALSE(table.m_devices.IsValid(257));
    EXPECT_FALSE(table.m_devices.IsValid(-1));
    EXPECT_THROW(table.m_devices[257], std::out_of_range);
    EXPECT_THROW(table.m_devices[-1], std::out_of_range);
}

// Names are Latin-1 text; letter case is ignored for all of its letters.
TEST_F(DeviceDb, NamesDifferingOnlyInLetterCaseAreTheSameName) {
    DeviceTable table(path);
    table.LoadDevicesDB();
    // In Latin-1 a capital from C0 to DE has its small letter 20 hex higher, so C9 pairs with E9,
    // C6 with E6 and D8 with F8.
    SetRecordName(table.m_devices[table.FindOrAdd("SN1")], "CAF\xC9 \xC6\xD8");
    const struct {
        const char* name;
        bool inUse;
    } cases[] = {
        {"caf\xE9 \xE6\xF8", true},   // every letter folded
        {"Caf\xC9 \xE6\xD8", true},   // mixed
        {"CAFE \xC6\xD8", false},     // an accent is not letter case
        {"CAF\xC9 \xC6\xF7", false},  // the division sign is no small letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.NameInUse(c.name), c.inUse) << c.name;
    }
    // D7 and F7 are also 20 hex apart but are signs, not letters, so folding has to leave them
    // out.
    SetRecordName(table.m_devices[table.FindOrAdd("SN2")], "\xD7");
    EXPECT_FALSE(table.NameInUse("\xF7")) << "multiplication and division signs differ";
}

// A key has 19 characters at most, since the 20-byte field needs its closing zero. Long serials
// keep their first eight characters, but the key must depend on the whole serial: cutting at 19
// would give the first two here, and the runs of 500 and 501 Q, the same key.
TEST(DeviceKey, ShortSerialsAreKeptAndLongOnesGetDistinctKeysThatFit) {
    const std::string nineteen = "ABCDEFGHIJKLMNOPQRS";
    EXPECT_EQ(DeviceKey(nineteen), nineteen);
    EXPECT_EQ(DeviceKey("1234A"), "1234A");

    const std::string longSerials[] = {
        nineteen + "T",
        nineteen + "U",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ012",  // 29, as the network may report
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ013",
        std::string(500, 'Q'),
        std::string(501, 'Q'),
    };
    std::vector<std::string> keys;
    for (const std::string& serial : longSerials) {
        const std::string key = DeviceKey(serial);
        EXPECT_LE(key.size(), 19u) << serial;
        EXPECT_EQ(key.substr(0, 8), serial.substr(0, 8));
        // The key must come out the same on each call, because it is what the file stores and
        // later lookups compare.
        EXPECT_EQ(DeviceKey(serial), key);
        for (const std::string& other : keys) {
            EXPECT_NE(key, other) << serial;
        }
        keys.push_back(key);
    }
}

TEST_F(DeviceDb, LongSerialsGetRecordsOfTheirOwnAcrossReloads) {
    const std::string a = "KESTIVWIFI000000000000000001";
    const std::string b = "KESTIVWIFI000000000000000002";
    DeviceTable table(path);
    table.LoadDevicesDB();
    const int ia = table.FindOrAdd(a);
    const int ib = table.FindOrAdd(b);
    EXPECT_NE(ia, ib);
    EXPECT_LT(std::strlen(table.m_devices[ia].szSerial), 20u);
    // The first name of a long serial is its shortened key, not the full text.
    EXPECT_STREQ(table.m_devices[ia].szName, table.m_devices[ia].szSerial);

    DeviceTable later(path);
    later.LoadDevicesDB();
    // Looked up in the opposite order, so the indices can only match if they come from the stored
    // keys.
    EXPECT_EQ(later.FindOrAdd(b), ib);
    EXPECT_EQ(later.FindOrAdd(a), ia);
    EXPECT_EQ(later.m_nDeviceCount, 2);
}

TEST_F(DeviceDb, FindOrAddDeviceUsesTheRegisteredTable) {
    // With no table registered the lookup returns -1 and adds nothing; this relies on the global
    // pointer being null when the test starts.
    EXPECT_EQ(FindOrAddDevice("X1"), -1);
    DeviceTable table(path);
    table.LoadDevicesDB();
    g_pDeviceTable = &table;
    EXPECT_EQ(FindOrAddDevice("X1"), 0);
    EXPECT_EQ(FindOrAddDevice("X2"), 1);
    // The table is local to this test, so the global pointer must be cleared before it goes out of
    // scope.
    g_pDeviceTable = nullptr;
}

}  // namespace
