// The naming rules as tables, without a disk: which names are 8.3 names, which entry claims a
// name, how aliases are numbered by arrival, and what a name found by itself may rely on.
#include "dos/DosNames.h"

#include "support/Text.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace korvane {
namespace {

// A directory to name: each host name, when it came (0 for "not known"; the same number means
// the same moment), and the DOS name the host keeps for it.
struct Entry {
    Entry(std::string host_, long born_ = 0, std::string claimed_ = "")
        : host(std::move(host_)), born(born_), claimed(std::move(claimed_)) {}
    std::string host;
    long born;
    std::string claimed;
};

using Names = std::map<std::string, std::string>; // host name to DOS name

// Names a directory in the given order; asked collects the entries whose arrival was looked at.
Names Named(const std::vector<Entry>& entries, std::set<std::string>* asked = nullptr) {
    std::vector<DosNameRequest> requests;
    for (const Entry& entry : entries) {
        requests.push_back({entry.host, entry.claimed});
    }
    auto look = [&](std::size_t i) {
        if (asked != nullptr) {
            asked->insert(entries[i].host);
        }
        DosArrival arrival;
        arrival.born = entries[i].born != 0;
        arrival.seconds = entries[i].born;
        return arrival;
    };
    const std::vector<DosPlaces> names = AssignDosNames(requests, look);
    Names named;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        named[entries[i].host] = DosNameOf(names[i]);
    }
    return named;
}

TEST(DosNames, EightThreeNamesAreTheValidOnes) {
    const std::pair<const char*, bool> cases[] = {
        {"A.ZIP", true},     {"a.zip", true},  {"ABCDEFGH.ZIP", true},   {"OLD-2019.ZIP", true},
        {"{X}~1.$$$", true}, {"README", true}, {"ABCDEFGHI.ZIP", false}, {"A.ZIPX", false},
        {"A.", false},       {".ZIP", false},  {"A.B.C", false},         {"MY FILE.ZIP", false},
        {"A+B.ZIP", false},  {"", false},      {"\xE4.ZIP", false},
    };
    for (const auto& [name, valid] : cases) {
        EXPECT_EQ(IsValidDosName(name), valid) << name;
        // A directory of that one name gives it its own name, upper-cased, exactly when valid.
        if (*name != '\0') {
            EXPECT_EQ(Named({{name}})[name] == UpperCase(name), valid) << name;
        }
    }
}

TEST(DosNames, ValidNamesAreClaimedUpperCaseFirstThenLowerCaseThenInByteOrder) {
    struct Case {
        std::vector<Entry> entries;
        Names expected;
    };
    const Case cases[] = {
        {{{"a.zip"}, {"A.zip"}, {"A.ZIP"}},
         {{"A.ZIP", "A.ZIP"}, {"A.zip", "A~1.ZIP"}, {"a.zip", "A~2.ZIP"}}},
        // Valid names none of which is another but for case: each one is its own.
        {{{"a.zip"}, {"B.ZIP"}, {"Mixed.Txt"}, {"README"}, {"{x}~1.$$$"}},
         {{"a.zip", "A.ZIP"},
          {"B.ZIP", "B.ZIP"},
          {"Mixed.Txt", "MIXED.TXT"},
          {"README", "README"},
          {"{x}~1.$$$", "{X}~1.$$$"}}},
        // All lower case before mixed case, whatever the byte order says.
        {{{"Lower.Zip"}, {"lower.zip"}},
         {{"lower.zip", "LOWER.ZIP"}, {"Lower.Zip", "LOWER~1.ZIP"}}},
        // Mixed case only: the first in byte order.
        {{{"Zips"}, {"ZipS"}}, {{"ZipS", "ZIPS"}, {"Zips", "ZIPS~1"}}},
        // A name that is a valid name of its own keeps it, and aliases pass it over.
        {{{"backup-2024.zip"}, {"BACKUP~1.ZIP"}},
         {{"BACKUP~1.ZIP", "BACKUP~1.ZIP"}, {"backup-2024.zip", "BACKUP~2.ZIP"}}},
        {{{"readme.txt"}, {"archive.tar.gz"}, {"no extension at all"}, {".hidden"}, {"x.y.z."}},
         {{"readme.txt", "README.TXT"},
          {"archive.tar.gz", "ARCHIV~1.GZ"},
          {"no extension at all", "NOEXTE~1"},
          {".hidden", "~1.HID"},
          {"x.y.z.", "XYZ~1"}}},
        // A name the host keeps for an entry is claimed before any other.
        {{{"Program Files", 0, "PROGRA~2"}, {"programmes.lst"}, {"program data"}},
         {{"Program Files", "PROGRA~2"},
          {"programmes.lst", "PROGRA~1.LST"},
          {"program data", "PROGRA~1"}}},
        {{{"A.ZIP"}, {"a long name.zip", 0, "A.ZIP"}},
         {{"a long name.zip", "A.ZIP"}, {"A.ZIP", "A~1.ZIP"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries[0].host);
        EXPECT_EQ(Named(c.entries), c.expected);
        std::vector<Entry> reversed(c.entries.rbegin(), c.entries.rend());
        EXPECT_EQ(Named(reversed), c.expected); // the order handed in counts for nothing
    }
}

TEST(DosNames, AliasesAreNumberedByArrivalThenByName) {
    struct Case {
        std::vector<Entry> entries;
        Names expected;
    };
    const Case cases[] = {
        // The copy sorts first by name but came later.
        {{{"backup-2019 (copy).zip", 200}, {"backup-2019.zip", 100}},
         {{"backup-2019.zip", "BACKUP~1.ZIP"}, {"backup-2019 (copy).zip", "BACKUP~2.ZIP"}}},
        // At the same moment, by name.
        {{{"backup-b-old.zip", 100}, {"backup-a-old.zip", 100}},
         {{"backup-a-old.zip", "BACKUP~1.ZIP"}, {"backup-b-old.zip", "BACKUP~2.ZIP"}}},
        // Entries with a birth time come before those without.
        {{{"backup-a-old.zip", 0}, {"backup-b-old.zip", 300}},
         {{"backup-b-old.zip", "BACKUP~1.ZIP"}, {"backup-a-old.zip", "BACKUP~2.ZIP"}}},
        // A valid name that lost its claim is numbered with its stem.
        {{{"a.zip", 100}, {"A.ZIP", 200}, {"A zip file.zip", 50}},
         {{"A.ZIP", "A.ZIP"}, {"A zip file.zip", "AZIPFI~1.ZIP"}, {"a.zip", "A~1.ZIP"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries[0].host);
        EXPECT_EQ(Named(c.entries), c.expected);
    }
}

TEST(DosNames, ArrivalIsLookedAtOnlyForEntriesSharingAStem) {
    std::set<std::string> asked;
    const Names named = Named({{"backup-2019.zip", 100},
                               {"backup-2020.zip", 200},
                               {"solo long name.zip", 300},
                               {"SHORT.ZIP", 400},
                               {"short.zip", 500}},
                              &asked);
    EXPECT_EQ(asked, (std::set<std::string>{"backup-2019.zip", "backup-2020.zip"}));
    EXPECT_EQ(named.at("solo long name.zip"), "SOLOLO~1.ZIP");
    EXPECT_EQ(named.at("short.zip"), "SHORT~1.ZIP");
}

// Ten entries each of two stems that read the same once cut for two digits, and one valid name
// in the shared count.
std::vector<Entry> TwoFullStems() {
    std::vector<Entry> entries;
    for (int i = 0; i < 10; ++i) {
        entries.push_back({"abcdef-long-" + std::to_string(i) + ".zip", 100 + i});
        entries.push_back({"abcdeg-long-" + std::to_string(i) + ".zip", 100 + i});
    }
    entries.push_back({"ABCDE~11.ZIP", 1});
    return entries;
}

TEST(DosNames, PastNineStemsThatReadTheSameShareOneCountByArrival) {
    const Names named = Named(TwoFullStems());
    EXPECT_EQ(named.at("abcdef-long-0.zip"), "ABCDEF~1.ZIP");
    EXPECT_EQ(named.at("abcdeg-long-8.zip"), "ABCDEG~9.ZIP");
    EXPECT_EQ(named.at("abcdef-long-9.zip"), "ABCDE~10.ZIP"); // same moment: by name
    EXPECT_EQ(named.at("abcdeg-long-9.zip"), "ABCDE~12.ZIP"); // ~11 is a name of its own
    EXPECT_EQ(named.at("ABCDE~11.ZIP"), "ABCDE~11.ZIP");
}

TEST(DosNames, AnEntryThatComesLaterNeverMovesAnother) {
    std::vector<std::vector<Entry>> directories = {TwoFullStems()};
    std::vector<Entry> many;
    for (int i = 0; i < 120; ++i) {
        many.push_back({"longname-" + std::to_string(1000 - i) + ".zip", 100 + i});
    }
    directories.push_back(many);
    directories.push_back({{"backup-2019.zip", 100}, {"x.y.z.", 100}});
    for (const std::vector<Entry>& entries : directories) {
        const Names before = Named(entries);
        for (const char* added :
             {"abcdef (copy).zip", "abcdeg.zip", "longname.zip", "Backup-2019.zip",
              "backup-2019 (copy).zip", "xyz.zip", "x.y.z.."}) {
            std::vector<Entry> grown = entries;
            grown.push_back({added, 9999});
            Names after = Named(grown);
            after.erase(added);
            EXPECT_EQ(after, before) << added;
        }
    }
}

TEST(DosNames, NamesForManyEntriesSharingAPrefixAreUniqueAndValid) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 30000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "dsc%05d-edit.zip", i);
        hosts.push_back(name);
    }
    const std::vector<std::string> names = AssignDosNames(hosts);
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), hosts.size());
    EXPECT_TRUE(std::all_of(names.begin(), names.end(), IsValidDosName));
    EXPECT_EQ(names[0], "DSC000~1.ZIP");
    EXPECT_EQ(names[9], "DSC00~10.ZIP");
    EXPECT_EQ(names[1000], "DSC010~1.ZIP");
}

TEST(DosNames, WhatANameFoundByItselfMayRelyOn) {
    const DosStem backup = AliasStemOf("backup-2019.zip");
    EXPECT_EQ(backup, (DosStem{"BACKUP", "ZIP"}));
    EXPECT_EQ(AliasStemOf("x.y.z."), (DosStem{"XYZ", ""}));
    const std::pair<const char*, bool> bearing[] = {
        {"Backup 2020.zip", true}, {"BACKUP~3.ZIP", true},    {"backup~9.zip", true},
        {"BACKU~10.ZIP", false},   {"BACK~1.ZIP", false},     {"backup~1.arc", false},
        {"BACKU.ZIP", false},      {"backups.zip.zip", true}, {"b.a.c.k.u.p.zip", true},
    };
    for (const auto& [name, bears] : bearing) {
        EXPECT_EQ(BearsOnStem(name, backup), bears) << name;
    }
    // A stem shorter than six characters: its aliases are not of its own stem.
    EXPECT_TRUE(BearsOnStem("AB~1", DosStem{"AB", ""}));
    EXPECT_TRUE(BearsOnStem("ab~7.z", DosStem{"AB", "Z"}));
    EXPECT_FALSE(BearsOnStem("AB~1.X", DosStem{"AB", ""}));
    EXPECT_FALSE(BearsOnStem("AB~12", DosStem{"AB", ""}));
    const std::tuple<const char*, const char*, bool> settled[] = {
        {"a.zip", "A.ZIP", true},
        {"a.zip", "A~1.ZIP", true},
        {"backup-2019.zip", "BACKUP~9.ZIP", true},
        {"backup-2019.zip", "BACKU~10.ZIP", false},
        {"backup-2019.zip", "OTHER~1.ZIP", false},
    };
    for (const auto& [host, dos, within] : settled) {
        EXPECT_EQ(NamedWithinItsStem(host, dos), within) << host << " " << dos;
    }
}

TEST(DosNames, PatternsMatchInEightThreePlaces) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"*.ZIP", "A.ZIP", true},      {"*.*", "NOEXT", true},          {"*", "NOEXT", true},
        {"*", "A.ZIP", false},         {"A?.ZIP", "A.ZIP", true},       {"NOEXT.", "NOEXT", true},
        {"A*.ZIPPER", "AB.ZIP", true}, {"?.ARC", "AB.ARC", false},      {"B.ZIP", "A.ZIP", false},
        {"A.ZIP", "A.ZIQ", false},     {"ABCDEFGH", "ABCDEFGX", false}, {"a.zip", "A.ZIP", true},
    };
    for (const auto& [pattern, name, matches] : cases) {
        EXPECT_EQ(MatchesDosPlaces(ToDosPlaces(pattern), ToDosPlaces(name)), matches)
            << pattern << " " << name;
    }
    // A name reads back from its places as it went in, extension or not.
    for (const char* name : {"A.ZIP", "NOEXT", "ABCDEFGH.ABC", "~1.TXT", "A.B"}) {
        EXPECT_EQ(DosNameOf(ToDosPlaces(name)), name);
    }
    EXPECT_TRUE(HasWildcard("A?.ZIP"));
    EXPECT_FALSE(HasWildcard("A.ZIP"));
}

} // namespace
} // namespace korvane
