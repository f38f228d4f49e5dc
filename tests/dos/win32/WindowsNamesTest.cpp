// DOS names on the Windows host, in real folders: the volume's own 8.3 names where it keeps them
// (wine makes them from a hash of the long name), the alias rule's where it keeps none, names
// found directly as the listing names them, and aliases that stay when a later file shares their
// stem. Each case runs with the volume's names taken and with them left out.
#include "dos/Dos.h"
#include "dos/DosArguments.h"
#include "dos/DosViewReads.h"
#include "host/HostFiles.h"
#include "host/win32/FileTimes.h"
#include "host/win32/VolumeShortNames.h"
#include "run/ProgramReset.h"
#include "support_lib/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include <windows.h>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ContentOf;
using test::ShortTempDir;
using test::WriteFile;

// The 8.3 name the system gives a path's last entry, or the empty text where it keeps none.
std::string SystemShortName(const fs::path& path) {
    wchar_t shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return "";
    }
    const std::string name = fs::path(shortPath).filename().string();
    return CompareStringOrdinal(fs::path(shortPath).filename().c_str(), -1, path.filename().c_str(),
                                -1, TRUE) == CSTR_EQUAL
               ? ""
               : name;
}

// Makes a file whose content is its name, made and last written at that moment.
void MakeAt(const fs::path& path, std::int64_t seconds) {
    WriteFile(path, path.filename().string());
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FILETIME moment = FileTimeOfSeconds(seconds);
    SetFileTime(file, &moment, nullptr, &moment);
    CloseHandle(file);
}

// What a search by a plain name reports: the DOS name found, or "#n".
class WindowsNames : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        HostTakeVolumeShortNames(GetParam());
        ResetProgram();
    }
    void TearDown() override {
        ResetProgram();
        HostTakeVolumeShortNames(true);
    }

    // The DOS name an entry must have: the volume's own, where it is taken, else the rule's.
    std::string Expected(const std::string& hostName, const std::string& byTheRule) const {
        const std::string own = SystemShortName(dir / hostName);
        return GetParam() && !own.empty() ? own : byTheRule;
    }

    // Every DOS name of the folder with what it opens, as a search lists them.
    std::map<std::string, std::string> Names() const {
        std::map<std::string, std::string> names;
        const std::string base = dir.DosPath() + "\\";
        for (std::int16_t s = DosFindFirst(base + "*.*", DosHidden); s == 0; s = DosFindNext()) {
            const std::string name = DosCurrentSearchRecord()->name;
            names[name] = ContentOf(base + name);
        }
        return names;
    }

    ShortTempDir dir;
};

INSTANTIATE_TEST_SUITE_P(ShortNames, WindowsNames, ::testing::Values(true, false),
                         [](const auto& info) {
                             return info.param ? "TheVolumesTaken" : "LeftOut";
                         });

TEST_P(WindowsNames, ListingsGiveTheVolumesShortNamesElseTheAliasRules) {
    constexpr std::int64_t Made = 1500000000;
    MakeAt(dir / "Backup 2019.zip", Made);
    MakeAt(dir / "backup-2019 (copy).zip", Made + 60); // first by name, second to come
    MakeAt(dir / "a.b.c.zip", Made);
    MakeAt(dir / "lower.zip", Made);
    MakeAt(dir / "Mixed.Zip", Made);
    MakeAt(dir / "PLAIN.ZIP", Made);
    const std::map<std::string, std::string> expected = {
        {Expected("Backup 2019.zip", "BACKUP~1.ZIP"), "Backup 2019.zip"},
        {Expected("backup-2019 (copy).zip", "BACKUP~2.ZIP"), "backup-2019 (copy).zip"},
        {Expected("a.b.c.zip", "ABC~1.ZIP"), "a.b.c.zip"},
        {"LOWER.ZIP", "lower.zip"},
        {"MIXED.ZIP", "Mixed.Zip"},
        {"PLAIN.ZIP", "PLAIN.ZIP"},
    };
    EXPECT_EQ(Names(), expected);
}

// A typed name is found as the whole listing would find it, whether the listing was read or not.
TEST_P(WindowsNames, ANameFoundDirectlyIsTheOneTheListingGives) {
    constexpr std::int64_t Made = 1500000000;
    MakeAt(dir / "A.ZIP", Made);
    MakeAt(dir / "lower.zip", Made);
    MakeAt(dir / "Mixed.Zip", Made);
    MakeAt(dir / "Long Name.txt", Made);
    MakeAt(dir / "longname two.txt", Made + 60);
    fs::create_directory(dir / "Sub Folder");
    WriteFile(dir / "Sub Folder" / "f.txt", "f");
    const std::string longName = Expected("Long Name.txt", "LONGNA~1.TXT");
    const std::string twoName = Expected("longname two.txt", "LONGNA~2.TXT");
    const std::string folder = Expected("Sub Folder", "SUBFOL~1");
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"A.ZIP", "A.ZIP", "A.ZIP"},
        {"a.zip", "A.ZIP", "A.ZIP"},
        {"lower.zip", "lower.zip", "LOWER.ZIP"},
        {"LOWER.ZIP", "lower.zip", "LOWER.ZIP"},
        {"mixed.zip", "Mixed.Zip", "MIXED.ZIP"},
        {"Mixed.Zip", "Mixed.Zip", "MIXED.ZIP"},
        {"Long Name.txt", "Long Name.txt", longName},
        {"LONG NAME.TXT", "Long Name.txt", longName},
        {longName, "Long Name.txt", longName},
        {twoName, "longname two.txt", twoName},
        {"MISSING.ZIP", "#2", "#2"},
        {folder + "\\F.TXT", "f", "F.TXT"},
        {"sub folder\\f.txt", "f", "F.TXT"},
        {"Sub Folder", "#5", folder},
    };
    std::vector<std::tuple<std::string, std::string, std::string>> all(std::begin(cases),
                                                                       std::end(cases));
    // The volume's own name, where it keeps one, is a name only while the view takes them.
    if (const std::string own = SystemShortName(dir / "Long Name.txt"); !own.empty()) {
        all.emplace_back(own, GetParam() ? "Long Name.txt" : "#2", GetParam() ? own : "#2");
    }
    const std::string base = dir.DosPath() + "\\";
    test::ExpectTypedNames(base, all, [this] { Names(); });
}

TEST_P(WindowsNames, AnAliasSeenOnceStaysWhenALaterFileSharesItsStem) {
    constexpr std::int64_t Made = 1500000000;
    MakeAt(dir / "backup-2019.zip", Made);
    MakeAt(dir / "report for 2019.txt", Made);
    const std::map<std::string, std::string> before = Names();
    const std::string original = Expected("backup-2019.zip", "BACKUP~1.ZIP");
    ASSERT_EQ(before.at(original), "backup-2019.zip");
    // Both come later, and each is first of its stem by name.
    MakeAt(dir / "backup-2019 (copy).zip", Made + 60);
    MakeAt(dir / "Report For 2019 (old).txt", Made + 60);
    ResetProgram();
    std::map<std::string, std::string> after = Names();
    EXPECT_EQ(after.at(Expected("backup-2019 (copy).zip", "BACKUP~2.ZIP")),
              "backup-2019 (copy).zip");
    EXPECT_EQ(after.at(Expected("Report For 2019 (old).txt", "REPORT~2.TXT")),
              "Report For 2019 (old).txt");
    after.erase(Expected("backup-2019 (copy).zip", "BACKUP~2.ZIP"));
    after.erase(Expected("Report For 2019 (old).txt", "REPORT~2.TXT"));
    EXPECT_EQ(after, before);
    ResetProgram();
    EXPECT_EQ(ContentOf(dir.DosPath() + "\\" + original), "backup-2019.zip"); // found by name
}

// A name is found as the directory holds it, not by another case or by its short name, and a
// name no entry can have ("", ".", "..", wildcards, streams, paths) is never looked for.
TEST(WindowsEntries, AnEntryIsFoundByItsOwnNameAlone) {
    ShortTempDir dir;
    WriteFile(dir / "Mixed.Zip", "mixed");
    WriteFile(dir / "A Long Name.zip", "long");
    fs::create_directory(dir / "SUB");
    WriteFile(dir / "SUB" / "INNER.ZIP", "inner");
    HostDirectory directory;
    directory.path = dir.Path().string();
    const std::string own = SystemShortName(dir / "A Long Name.zip");
    for (const std::string& name : {std::string("Mixed.Zip"), std::string("A Long Name.zip")}) {
        HostListedEntry entry;
        ASSERT_TRUE(HostFindEntry(directory, name, entry)) << name;
        EXPECT_EQ(entry.name, name);
        EXPECT_EQ(entry.info.kind, HostKind::Regular);
        EXPECT_EQ(entry.info.size, name == "Mixed.Zip" ? 5u : 4u);
    }
    for (const std::string& name :
         {std::string("MIXED.ZIP"), std::string("mixed.zip"), own, std::string("Mixed.Z?p"),
          std::string("M*.Zip"), std::string("Mixed.Zip:stream"), std::string("SUB\\INNER.ZIP"),
          std::string("SUB/INNER.ZIP"), std::string("."), std::string(".."), std::string("")}) {
        SCOPED_TRACE(name);
        HostListedEntry entry;
        EXPECT_FALSE(HostFindEntry(directory, name, entry));
        HostArrival arrival;
        EXPECT_FALSE(HostArrivalOf(directory, name, arrival));
    }
}

// The command tail is one text, as DOS hands it over: nothing in it is read as a host path, not
// even a path that names a file the way Windows writes paths.
TEST(WindowsArguments, NoArgumentIsEverTakenForAHostPath) {
    ShortTempDir dir;
    WriteFile(dir / "A.ZIP", "a");
    const std::string file = (dir / "A.ZIP").string();
    for (const std::string& argument :
         {file, dir.Path().string(), dir.DosPath() + "/A.ZIP", std::string("./A.ZIP"),
          std::string("C:/"), std::string("/R")}) {
        SCOPED_TRACE(argument);
        ByteString dosPath = "unchanged";
        EXPECT_EQ(DosFormOfArgument(argument), argument);
        EXPECT_EQ(DosPathOfHostEntry(argument, dosPath), HostEntryNamed::Nothing);
        EXPECT_EQ(dosPath, "unchanged");
    }
}

} // namespace
} // namespace korvane
