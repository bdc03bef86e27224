/*
 * Checks how ReleaseIndex::read turns catalogue JSON into releases, plug-ins and packages, and
 * which texts it refuses with which message. The small builders near the top paste JSON together,
 * so a test passes their text to read and compares the records after copying them into plain
 * containers. A second group of tests builds a large catalogue in the server's layout and uses the
 * reader's own work counters to tell reading entry by entry from reading the text whole. The last
 * tests pin down exact error texts, line numbers included, so a changed message in the reader
 * shows up here.
 */
#include "engine/release_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/property_tree/json_parser.hpp>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/json_grammar.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/release_index_text.h"

namespace qm {
namespace {

// Keeps the order of index.releases, so a comparison with a literal list checks the sorting as
// well as the values.
std::vector<std::uint32_t> versionsOf(const ReleaseIndex& index) {
    std::vector<std::uint32_t> versions;
    for (const Release& release : index.releases) {
        versions.push_back(release.version);
    }
    return versions;
}

// Notes are held as UTF-8 and are widened here so that cases can be written as wide literals. The
// order is again that of index.releases.
std::vector<std::wstring> notesOf(const ReleaseIndex& index) {
    std::vector<std::wstring> notes;
    for (const Release& release : index.releases) {
        notes.push_back(utf8ToWide(release.notes.str()));
    }
    return notes;
}

// The reference points into the index, which therefore has to outlive it. A missing id throws,
// which ends the test with a failure instead of handing back a reference to nothing.
const Plugin& pluginOf(const ReleaseIndex& index, const std::wstring& id) {
    for (const auto& plugin : index.plugins) {
        if (plugin->id() == id) {
            return *plugin;
        }
    }
    throw std::runtime_error("no such plug-in");
}

// The records' shared names in the plain containers that the cases are written with.
template <typename Plain, typename Records>
Plain plain(const Records& records) {
    // The target container decides what a comparison can see: a set hides order and duplicates,
    // which suits formats, while a vector keeps both, which the dependency checks rely on.
    return Plain(records.begin(), records.end());
}

// Goes through the property-tree library and not through ReleaseIndex, so the text the index kept
// is judged by a separate parser.
boost::property_tree::ptree parseJson(const std::string& json) {
    std::istringstream in(json);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

// One release entry holding the given package entries.
std::string release(unsigned version, const std::string& packages, const std::string& extra = "") {
    // The packages text is pasted between the brackets as it stands, so several entries need their
    // own commas. The extra text lands after the closing bracket of "plugins" and has to start
    // with a comma. For example, release(3, "") gives version 3, date 0, notes "n3" and an empty
    // "plugins" list.
    return R"({"version": )" + std::to_string(version) + R"(, "date": 0, "notes": "n)" +
           std::to_string(version) + R"(", "plugins": [)" + packages + "]" + extra + "}";
}

// The unrelated key "other" comes before "releases", so the reader has to pass over a key it does
// not use. It also makes these texts differ from the layout that serverCatalogue writes, which
// starts with "releases".
std::string index(const std::vector<std::string>& releases) {
    std::string text = R"({"other": 1, "releases": [)";
    for (std::size_t i = 0; i < releases.size(); ++i) {
        // No comma goes before the first entry, because a leading one would make the array invalid
        // JSON.
        text += (i == 0 ? "" : ",") + releases[i];
    }
    return text + "]}";
}

// For the id synth this gives the display name "Name synth", the file name "Filesynth" and the
// package "synth.zip". The id is pasted in unescaped, so a caller can pass a JSON escape and have
// it decoded by the reader. Additional fields have to start with a comma.
std::string package(const std::string& id, const std::string& fields = "") {
    return R"({"id": ")" + id + R"(", "displayName": "Name )" + id + R"(", "fileName": "File)" + id +
           R"(", "packageMac": ")" + id + R"(.zip")" + fields + "}";
}

// The three releases of version 65536 carry the notes a, c and f in file order and have to keep
// that order after sorting, which an unstable sort would not promise. Version 131072 is written as
// a string to show that quoted numbers count too, and 4294967295 is the largest value 32 unsigned
// bits hold.
TEST(ReleaseIndexTest, SortsReleasesStablyHighestVersionFirst) {
    const ReleaseIndex read = ReleaseIndex::read(index({
        R"({"version": 65536, "date": 0, "notes": "a"})",
        R"({"version": "131072", "date": 0, "notes": "b"})",
        R"({"version": 65536, "date": 0, "notes": "c"})",
        R"({"version": 196608, "date": 0, "notes": "d", "preview": true})",
        R"({"version": 4294967295, "date": 0, "notes": "e"})",
        R"({"version": 65536, "date": 0, "notes": "f"})",
    }));
    EXPECT_EQ(versionsOf(read),
              (std::vector<std::uint32_t>{4294967295u, 196608, 131072, 65536, 65536, 65536}));
    EXPECT_EQ(notesOf(read), (std::vector<std::wstring>{L"e", L"d", L"b", L"a", L"c", L"f"}));
    EXPECT_TRUE(read.plugins.empty());
    EXPECT_FALSE(read.newestPlugins);  // no release has "plugins"
}

// The date is in seconds and the day is rounded down, not towards zero: -86401 / 86400 is a little
// below -1, so the day is -2, where plain integer division would give -1. For the preview flag the
// values true and 1 count, quoted or not; "yes" and a missing key read as false.
TEST(ReleaseIndexTest, ReadsDayNotesPreviewAndDependencies) {
    struct Case {
        std::string preview;  // the JSON value, or empty for no key
        bool expected;
    };
    const Case cases[] = {{R"("true")", true},   {"true", true},    {R"("1")", true},    {"1", true},
                          {R"("false")", false}, {R"("0")", false}, {R"("yes")", false}, {"", false}};
    for (const Case& c : cases) {
        // An empty case value leaves the key out altogether, which is different from writing it
        // with an empty string.
        const std::string previewKey = c.preview.empty() ? "" : R"(, "preview": )" + c.preview;
        const ReleaseIndex read = ReleaseIndex::read(index({
            R"({"version": 1, "date": -86401, "notes": "Fix f\u00fcr \u2013 \u00e9", "dependencies":
                {"libA": "a1.zip", "libB": "b.zip", "libA": "a2.zip"})" +
                previewKey + "}",
        }));
        ASSERT_EQ(read.releases.size(), 1u);
        const Release& release = read.releases.front();
        EXPECT_EQ(release.preview, c.expected) << c.preview;
        EXPECT_EQ(release.day, -2);
        EXPECT_EQ(utf8ToWide(release.notes.str()), L"Fix f\u00fcr \u2013 \u00e9");
        // A repeated key keeps its last value.
        EXPECT_EQ((plain<std::map<std::wstring, std::wstring>>(release.dependencies)),
                  (std::map<std::wstring, std::wstring>{{L"libA", L"a2.zip"}, {L"libB", L"b.zip"}}));
        EXPECT_TRUE(release.packages.empty());
    }
}

// The older release is written first in the file but sorted last, so releases[0] is version
// 0x020000 and releases[1] is 0x010000. That gap between file order and sorted order is what shows
// which of the two decides a plug-in's name, colour and other fields. The last synth entry has no
// displayName or fileName and is still accepted, because an earlier entry has already made the
// plug-in.
TEST(ReleaseIndexTest, BuildsPluginsFromTheFirstEntryOfEachIdAndPackagesPerRelease) {
    const ReleaseIndex read = ReleaseIndex::read(index({
        release(0x010000,
                R"({"id": "synth", "displayName": "First", "fileName": "Filesynth", "packageMac": "synth.zip",
                    "tagLine": "Warm", "color": "ff8800", "free": "true", "formats": ["au", "vst3"],
                    "dependencies": ["libA", "libB"], "packagePresets": "p.zip"},)" +
                    package("bank", R"(, "formats": ["bank"])")),
        release(0x020000,
                R"({"id": "synth", "displayName": "Second", "fileName": "Other", "packageMac": "synth2.zip",
                    "tagLine": "Cold", "color": "00ff00", "free": "false", "formats": ["aax"]},
                   {"id": "synth", "packageMac": "synth3.zip", "formats": ["vst2"]})"),
    }));
    ASSERT_EQ(read.plugins.size(), 2u);
    EXPECT_EQ(read.plugins[0]->id(), L"synth");
    EXPECT_EQ(read.plugins[1]->id(), L"bank");

    // The six hex digits of "ff8800" come back with an opaque alpha byte in front, as 0xFFFF8800.
    // Version 0x020000 is listed once although two entries of that release name the id.
    const Plugin& synth = *read.plugins[0];
    // The entry met first in the file wins, not the newest release's.
    EXPECT_EQ(synth.displayName(), L"First");
    EXPECT_EQ(synth.fileName(), L"Filesynth");
    EXPECT_EQ(synth.tagLine(), L"Warm");
    EXPECT_EQ(synth.color(), 0xFFFF8800u);
    EXPECT_TRUE(synth.free());
    EXPECT_EQ(synth.releaseVersions(), (Plugin::Versions{0x010000, 0x020000}));
    EXPECT_EQ(synth.latestVersion(), 0x020000u);
    // Formats of every entry of the id, the replaced one included.
    EXPECT_EQ(synth.formats(), (std::set<std::wstring, std::less<>>{L"aax", L"au", L"vst2", L"vst3"}));
    EXPECT_EQ(synth.installedVersion(), 0u);

    const Release& newest = read.releases[0];
    ASSERT_EQ(newest.packages.count(L"synth"), 1u);
    // A second entry of the same id in one release replaces the first.
    EXPECT_EQ(newest.packages.at(SharedText(L"synth")).packageMac, "synth3.zip");
    EXPECT_EQ(plain<std::set<std::wstring>>(newest.packages.at(SharedText(L"synth")).formats),
              (std::set<std::wstring>{L"vst2"}));

    const PluginPackage& first = read.releases[1].packages.at(SharedText(L"synth"));
    EXPECT_EQ(first.packageMac, "synth.zip");
    EXPECT_EQ(first.packagePresets, "p.zip");
    EXPECT_EQ(plain<std::vector<std::wstring>>(first.dependencies),
              (std::vector<std::wstring>{L"libA", L"libB"}));
    EXPECT_EQ(read.releases[1].packages.at(SharedText(L"bank")).packagePresets, "");

    // Bank's entry has no tagLine, color or free key, so these values are the defaults: empty
    // text, 0xFFFF00FF and false.
    const Plugin& bank = *read.plugins[1];
    EXPECT_EQ(bank.tagLine(), L"");
    EXPECT_EQ(bank.color(), 0xFFFF00FFu);
    EXPECT_FALSE(bank.free());
}

// Guards the sharing of equal lists between an id's packages: a list may be reused only when its
// content is the same, and a change in one release must not leak into another. The cases therefore
// repeat a list, reorder it, change it and later return to it.
TEST(ReleaseIndexTest, EveryPackageHoldsTheFormatsAndDependenciesOfItsOwnEntry) {
    // One product's lists repeated, reordered, changed, given back, escaped, left out.
    struct Case {
        std::string lists;  // keys of the entry
        std::set<std::wstring> formats;
        std::vector<std::wstring> dependencies;
    };
    const Case cases[] = {
        {R"("formats": ["au", "vst3"], "dependencies": ["libA"])", {L"au", L"vst3"}, {L"libA"}},
        {R"("formats": ["au", "vst3"], "dependencies": ["libA"])", {L"au", L"vst3"}, {L"libA"}},
        {R"("formats": ["vst3", "au"], "dependencies": ["libB", "libA"])",
         {L"au", L"vst3"},
         {L"libB", L"libA"}},
        {R"("formats": ["aax", "vst3"], "dependencies": ["libA", "libB"])",
         {L"aax", L"vst3"},
         {L"libA", L"libB"}},
        {R"("formats": ["aax"], "dependencies": [])", {L"aax"}, {}},
        {R"("formats": ["vst2"], "dependencies": ["libC"])", {L"vst2"}, {L"libC"}},
        {R"("formats": ["a\u0075", "vst3", "au"], "dependencies": ["libA"])", {L"au", L"vst3"}, {L"libA"}},
        {R"("formats": [], "dependencies": ["libA", "libA"])", {}, {L"libA", L"libA"}},
        {R"("formats": ["au", "vst3"])", {L"au", L"vst3"}, {}},
        {"", {}, {}},
    };
    std::vector<std::string> releases;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The separator is added only when there are lists, since an empty case with a comma would
        // leave a trailing comma and break the JSON.
        const std::string lists = cases[i].lists.empty() ? "" : ", " + cases[i].lists;
        // Another product between, with the first case's lists.
        releases.push_back(release(static_cast<unsigned>(i + 1),
                                   package("synth", lists) + "," + package("drum", ", " + cases[0].lists)));
    }
    // An entry that names no package file changes nothing of the entry before it.
    releases.push_back(
        release(100, package("synth", R"(, "formats": ["vst2"], "dependencies": ["libE"])") +
                         R"(, {"id": "synth", "formats": ["bank"], "dependencies": ["libD"]})"));
    const ReleaseIndex read = ReleaseIndex::read(index(releases));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Versions run 1 to 10 for the cases plus 100 for the extra release, sorted downwards, so
        // there are 11 releases. Case 0 has version 1 and sits at index 11 - 1 - 0 = 10; case 9
        // has version 10 and sits at index 1. The assertion on the next line stops the test if
        // that mapping no longer holds.
        const Release& release = read.releases[read.releases.size() - 1 - i];
        ASSERT_EQ(release.version, i + 1);
        const PluginPackage& synth = release.packages.at(SharedText(L"synth"));
        EXPECT_EQ(plain<std::set<std::wstring>>(synth.formats), cases[i].formats) << cases[i].lists;
        EXPECT_EQ(plain<std::vector<std::wstring>>(synth.dependencies), cases[i].dependencies)
            << cases[i].lists;
        const PluginPackage& drum = release.packages.at(SharedText(L"drum"));
        EXPECT_EQ(plain<std::set<std::wstring>>(drum.formats), cases[0].formats);
        EXPECT_EQ(plain<std::vector<std::wstring>>(drum.dependencies), cases[0].dependencies);
        // Lists that an id's entries repeat are held once, however many releases hold them.
        const PluginPackage& firstDrum = read.releases.back().packages.at(SharedText(L"drum"));
        // Begin iterators are compared on purpose: two separate copies with equal content would
        // pass a value comparison but start at different places.
        EXPECT_EQ(drum.formats.begin(), firstDrum.formats.begin());
        EXPECT_EQ(drum.dependencies.begin(), firstDrum.dependencies.begin());
    }
    const PluginPackage& firstSynth = read.releases.back().packages.at(SharedText(L"synth"));
    // This is the release of version 2, whose lists repeat those of version 1 word for word, so
    // both packages have to point at the same stored lists.
    const PluginPackage& repeated = read.releases[read.releases.size() - 2].packages.at(SharedText(L"synth"));
    EXPECT_EQ(repeated.formats.begin(), firstSynth.formats.begin());
    EXPECT_EQ(repeated.dependencies.begin(), firstSynth.dependencies.begin());
    const PluginPackage& last = read.releases[0].packages.at(SharedText(L"synth"));
    EXPECT_EQ(plain<std::set<std::wstring>>(last.formats), (std::set<std::wstring>{L"vst2"}));
    EXPECT_EQ(plain<std::vector<std::wstring>>(last.dependencies), (std::vector<std::wstring>{L"libE"}));
    // The union covers synth's entries in the releases 1 to 10 and the complete one in release
    // 100. "bank" is missing because it stood in the entry without packageMac, whose formats are
    // not taken over.
    EXPECT_EQ(pluginOf(read, L"synth").formats(),
              (std::set<std::wstring, std::less<>>{L"aax", L"au", L"vst2", L"vst3"}));
    EXPECT_EQ(pluginOf(read, L"drum").formats(), (std::set<std::wstring, std::less<>>{L"au", L"vst3"}));
}

TEST(ReleaseIndexTest, PackagesAndDependenciesAreOrderedByWideTextAndTheLastOfAKeyStays) {
    // Order follows the character values: B (0x42) comes before a (0x61), ab lies between a and b,
    // and the accented letter (0xE9) comes last. The id a appears three times, with a.zip, a2.zip
    // and a3.zip, and the last one stays. The entry for c names no package file and is therefore
    // absent from the list.
    const ReleaseIndex read = ReleaseIndex::read(index({release(
        1,
        package("b") + "," + package("a") + "," + package("B") + "," + package("\\u00e9") + "," +
            R"({"id": "a", "packageMac": "a2.zip"}, {"id": "c", "displayName": "C", "fileName": "C"},)" +
            package("ab") + R"(, {"id": "b", "packageMac": "b2.zip"}, {"id": "a", "packageMac": "a3.zip"})",
        R"(, "dependencies": {"z": "z.zip", "a": "a1.zip", "M": "m.zip", "a": "a2.zip"})")}));
    ASSERT_EQ(read.releases.size(), 1u);
    std::vector<std::wstring> packages;
    for (const auto& [id, package] : read.releases[0].packages) {
        // Id and file are joined into one string, so a single comparison checks the order of the
        // keys and which file each of them kept.
        packages.push_back(id.str() + L"=" + package.packageMac.wide());
    }
    EXPECT_EQ(packages, (std::vector<std::wstring>{L"B=B.zip", L"a=a3.zip", L"ab=ab.zip", L"b=b2.zip",
                                                   L"\u00e9=\u00e9.zip"}))
        << "the id written escaped reads as one character";
    std::vector<std::wstring> dependencies;
    for (const auto& [name, file] : read.releases[0].dependencies) {
        dependencies.push_back(name.str() + L"=" + file);
    }
    EXPECT_EQ(dependencies, (std::vector<std::wstring>{L"M=m.zip", L"a=a2.zip", L"z=z.zip"}));
}

// Ninety entries over seven ids make the reader settle many duplicates within one release, where
// the other tests have only a few.
TEST(ReleaseIndexTest, OfManyEntriesOfAnIdInOneReleaseTheLastStays) {
    std::string packages;
    std::map<std::wstring, std::wstring> expected;
    // The step of 5 modulo 7 visits the ids as a, f, d, b, g, e, c and then starts over. For a the
    // last entry is n = 84, so a-84.zip has to stay; for c it is n = 83, giving c-83.zip.
    for (int n = 0; n < 90; ++n) {
        // Ids out of order, each repeated many times.
        const std::string id = std::string(1, static_cast<char>('a' + (n * 5) % 7));
        const std::string file = id + "-" + std::to_string(n) + ".zip";
        packages += std::string(n == 0 ? "" : ",") + R"({"id": ")" + id +
                    R"(", "displayName": "D", "fileName": "F", "packageMac": ")" + file + R"("})";
        // Assignment overwrites the earlier file, so the map ends up with the last entry for each
        // id. Widening character by character is enough here because ids and file names are plain
        // ASCII.
        expected[std::wstring(id.begin(), id.end())] = std::wstring(file.begin(), file.end());
    }
    const ReleaseIndex read = ReleaseIndex::read(index({release(1, packages)}));
    ASSERT_EQ(read.releases.size(), 1u);
    std::map<std::wstring, std::wstring> files;
    for (const auto& [id, package] : read.releases[0].packages) {
        files[id] = package.packageMac.wide();
    }
    EXPECT_EQ(files, expected);
}

// Each decoy is a shorter or longer relative of a real key: "i" and "ids" around "id", then
// "displayNam", "formatsX" and "colors". The real id key is spelled with an escape, so names have
// to be compared after decoding. The colour stays at its default 0xFFFF00FF because "colors" does
// not count.
TEST(ReleaseIndexTest, AKeyCountsOnlyWhenItIsTheNameExactly) {
    const ReleaseIndex read = ReleaseIndex::read(index({release(
        1,
        R"({"ids": "no", "i": "no", "\u0069d": "yes", "displayNam": "no", "displayName": "D", "fileName": "F",
               "packageMac": "p.zip", "formatsX": ["no"], "formats": ["au"], "colors": "00ff00"})")}));
    ASSERT_EQ(read.plugins.size(), 1u);
    EXPECT_EQ(read.plugins[0]->id(), L"yes");
    EXPECT_EQ(read.plugins[0]->displayName(), L"D");
    EXPECT_EQ(read.plugins[0]->color(), 0xFFFF00FFu);
    EXPECT_EQ(read.plugins[0]->formats(), (std::set<std::wstring, std::less<>>{L"au"}));
}

// Stricter than the preview flag: 1 does not count here, and the comparison is case-sensitive, so
// "True" reads as false. The literal true and the string "true" are treated alike.
TEST(ReleaseIndexTest, FreeOnlyForTheTextTrue) {
    struct Case {
        std::string value;  // JSON, or empty for no key
        bool free;
    };
    const Case cases[] = {{R"("true")", true}, {"true", true}, {R"("True")", false},
                          {R"("1")", false},   {"1", false},   {"", false}};
    for (const Case& c : cases) {
        const ReleaseIndex read = ReleaseIndex::read(
            index({release(1, package("p", c.value.empty() ? "" : R"(, "free": )" + c.value))}));
        ASSERT_EQ(read.plugins.size(), 1u);
        EXPECT_EQ(read.plugins[0]->free(), c.free) << c.value;
    }
}

// A faulty package entry costs only itself, unlike a faulty release entry, which fails the whole
// read. The ids are expected in the order in which their plug-ins were first made: lost and kept
// in release 1, late not before release 2.
TEST(ReleaseIndexTest, AFailedPackageEntryIsSkippedForItsReleaseOnly) {
    const ReleaseIndex read = ReleaseIndex::read(index({
        release(1, R"({"id": "lost", "displayName": "Lost", "fileName": "Lost", "formats": ["au"]},)"
                   R"({"displayName": "No id", "fileName": "x", "packageMac": "x.zip"},)"
                   R"({"id": "late", "fileName": "Late", "packageMac": "late.zip"},)"
                   R"({"id": "evil", "displayName": "Evil", "fileName": "../evil", "packageMac": "e.zip"},)" +
                       package("kept")),
        release(2, package("late") + "," + package("lost")),
    }));
    std::vector<std::wstring> ids;
    for (const auto& plugin : read.plugins) {
        ids.push_back(plugin->id());
    }
    // "lost" is made by its entry without "packageMac"; "late" only where its entry is complete;
    // an entry without an id and one whose file name is not one path component make nothing.
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"lost", L"kept", L"late"}));

    // Version 1 is listed for lost although that release holds no package for it, because its
    // entry got far enough to make the plug-in before the missing packageMac stopped it.
    const Plugin& lost = pluginOf(read, L"lost");
    EXPECT_EQ(lost.releaseVersions(), (Plugin::Versions{1, 2}));
    EXPECT_EQ(lost.displayName(), L"Lost");
    // The failed entry's formats were never added.
    EXPECT_TRUE(lost.formats().empty());
    EXPECT_EQ(pluginOf(read, L"late").releaseVersions(), (Plugin::Versions{2}));

    // Of the five entries in release 1 only kept leaves a package, and the faulty ones must not
    // take their neighbour with them.
    const Release& first = read.releases[1];
    ASSERT_EQ(first.version, 1u);
    EXPECT_EQ(first.packages.size(), 1u);
    EXPECT_EQ(first.packages.count(L"kept"), 1u);
    EXPECT_EQ(read.releases[0].packages.size(), 2u);
}

// The text kept is the "plugins" value of one release, chosen by version and not by position in
// the file. In the first case the versions are 1, 3, 9 and 2; 9 has no "plugins", so the choice
// falls on 3.
TEST(ReleaseIndexTest, RemembersThePluginsOfTheFirstHighestVersionForTheWriteBack) {
    struct Case {
        std::vector<std::string> releases;
        std::string expectedId;  // empty: nothing remembered
    };
    const Case cases[] = {
        // The highest version, also a preview; a higher release without "plugins" does not count.
        {{release(1, package("one")), release(3, package("three"), R"(, "preview": "true")"),
          R"({"version": 9, "date": 0, "notes": ""})", release(2, package("two"))},
         "three"},
        // Equal versions keep the earlier entry.
        {{release(2, package("first")), release(2, package("second"))}, "first"},
        // A version of 0 is never remembered.
        {{release(0, package("zero"))}, ""},
    };
    for (const Case& c : cases) {
        const ReleaseIndex read = ReleaseIndex::read(index(c.releases));
        if (c.expectedId.empty()) {
            // With nothing remembered there is no text to parse, so the case ends here before the
            // pointer-like value is dereferenced.
            EXPECT_FALSE(read.newestPlugins);
            continue;
        }
        ASSERT_TRUE(read.newestPlugins) << c.expectedId;
        const boost::property_tree::ptree plugins = parseJson(*read.newestPlugins);
        ASSERT_EQ(plugins.size(), 1u);
        // A JSON array becomes a tree whose children have empty names, which is why the entry is
        // reached through front() and not by a key.
        EXPECT_EQ(plugins.front().second.get<std::string>("id"), c.expectedId);
    }
}

// The value is kept byte for byte, inner spaces and line breaks included, and only the whitespace
// around it is dropped: "5 " is kept as "5". The bracket and brace inside the string b]\"} must
// not end the value early. A value that is no array is kept as well.
TEST(ReleaseIndexTest, KeepsThePluginsValueOfTheNewestReleaseAsItsText) {
    struct Case {
        std::string value;
        std::string expected;  // the text kept
    };
    const Case cases[] = {
        {"[ {\"id\": \"a\", \"n\": [1, 2]} ,\n {\"id\": \"b]\\\"}\"} ]",
         "[ {\"id\": \"a\", \"n\": [1, 2]} ,\n {\"id\": \"b]\\\"}\"} ]"},
        {"{\"x\": {\"id\": \"a\"}}", "{\"x\": {\"id\": \"a\"}}"},
        {"[]", "[]"},
        {"5 ", "5"},
        {"\"text\"", "\"text\""},
    };
    for (const Case& c : cases) {
        const ReleaseIndex read = ReleaseIndex::read(
            index({release(1, package("old")), R"({"version": 2, "date": 0, "notes": "", "plugins": )" +
                                                   c.value + R"(, "later": true})"}));
        ASSERT_TRUE(read.newestPlugins) << c.value;
        EXPECT_EQ(*read.newestPlugins, c.expected);
    }
}

// The catalogue as the server writes it (read entry by entry), with long notes made of one piece of
// text repeated; the entries outgrow the reader's first guess of an entry's length.
std::string serverCatalogue(const std::string& notesPiece) {
    // Whole pieces are appended until the length is reached, so an escape sequence is not cut in
    // two and the result can be slightly longer than asked. A seven-byte piece for 20000 bytes is
    // repeated 2858 times and gives 20006. The piece must not be empty, or the loop would not end.
    const auto notesOf = [&notesPiece](std::size_t length) {
        std::string notes;
        while (notes.size() < length) {
            notes += notesPiece;
        }
        return notes;
    };
    std::string text = R"({"releases": [)";
    // Entry sizes differ strongly on purpose: release 0 has about 60000 bytes of notes, release 1
    // about 23000, release 2 about 66000. A length learned from one entry is therefore a poor
    // guess for the next.
    for (unsigned r = 0; r < 6; ++r) {
        std::string packages;
        for (unsigned p = 0; p < 60; ++p) {
            // The tag line holds braces, a bracket and escaped quotes inside a string, so a search
            // for the end of an entry that ignored strings would stop too early in the packages as
            // well as in the notes.
            packages += p == 0 ? "" : ",";
            packages += package(std::string("p").append(std::to_string(p)),
                                R"(, "formats": ["vst3", "au"], "tagLine": "}{ \"}\" ]")");
        }
        // Escapes beside the braces: the string's end is found past escaped quotes and back slashes.
        const std::string notes = notesOf(20000 + 3000 * r) + R"(\"\\)" + notesOf(r % 2 == 0 ? 40000 : 10);
        text += r == 0 ? "" : ",";
        text += R"({"version": )";
        text += std::to_string(0x010000 + r);
        // The piece goes into the JSON unescaped, so it has to be valid inside a string already; a
        // bare quote or a lone back slash would break the text.
        text += R"(, "date": 86400, "notes": ")" + notes +
                R"(", "dependencies": {"lib": "lib.zip"}, "plugins": [)";
        text += packages + "]}";
    }
    return text + "]}";
}

// Needed because a single character does not convert to std::string by itself.
std::string serverCatalogue(char notesCharacter) {
    return serverCatalogue(std::string(1, notesCharacter));
}

// What one read did, by the reader's own count.
ReleaseIndex::Work workOf(std::string_view json, std::size_t spareCapacity = 0) {
    // The counters run on over successive reads, so one read's share is the difference between two
    // snapshots. No other read may happen between them, or its work would be counted too.
    const ReleaseIndex::Work before = ReleaseIndex::work();
    ReleaseIndex::read(json, spareCapacity);
    const ReleaseIndex::Work after = ReleaseIndex::work();
    return {after.windows - before.windows, after.wholeTexts - before.wholeTexts,
            after.bytesIndexed - before.bytesIndexed};
}

TEST(ReleaseIndexTest, EntriesReadOneByOneGiveTheRecordsOfTheWholeText) {
    // Notes that a window may end in: braces, closing brackets and separators as the entries write
    // them, escapes.
    for (const std::string notes : {"x", "}", "]}, {", R"(\\}\")", R"(\u00e9})"}) {
        // The same records are read along two paths, entry by entry and from the whole text, and
        // compared as text. A difference means that the entry path has cut or joined something
        // wrongly.
        const std::string json = serverCatalogue(notes);
        // Another key first: the text no longer has the server's shape and is read whole.
        const std::string whole = "{\"other\": [], " + json.substr(1);
        // Confirms that this text really takes the whole-text path. Without this check, and its
        // counterpart for the in-place text, the comparison could end up testing one path against
        // itself.
        ASSERT_EQ(workOf(whole).wholeTexts, 1u) << notes;
        // In place, the bytes after the text as a loader's buffer may hold them: anything.
        const std::string buffer = json + std::string(ReleaseIndex::kReadPadding, '"');
        // The view covers the JSON alone and leaves out the quotes behind it. Those quotes would
        // open a string if the reader took them for part of the text. The buffer owns the bytes
        // and has to live as long as the view.
        const std::string_view inPlace(buffer.data(), json.size());
        ASSERT_EQ(workOf(inPlace, ReleaseIndex::kReadPadding).wholeTexts, 0u) << notes;
        EXPECT_EQ(test::releaseIndexText(ReleaseIndex::read(inPlace, ReleaseIndex::kReadPadding)),
                  test::releaseIndexText(ReleaseIndex::read(whole)))
            << notes;
    }
}

TEST(ReleaseIndexTest, EachEntryIsIndexedOnceWhateverItsNotesHold) {
    for (const std::string notes : {"x", "}", "]}, {"}) {
        const std::string json = serverCatalogue(notes);
        // Counts work instead of time, so the result does not depend on the machine. If braces in
        // the notes made the reader try ends of an entry that are none, the windows and the
        // indexed bytes would rise above the limits below.
        const ReleaseIndex::Work work = workOf(json);
        // Entry by entry, never the whole text again (as a window that does not read would make it).
        EXPECT_EQ(work.wholeTexts, 0u) << notes;
        // The six entries, and at most one first guess of a length that falls short.
        EXPECT_LE(work.windows, 7u) << notes;
        EXPECT_LE(work.bytesIndexed, json.size() + 16 * 1024) << notes;
    }
}

// Both catalogues have the same length and differ only in the notes' filler character. The record
// texts have to agree when made with the flag set to false, and the notes themselves are compared
// one by one in the loop.
TEST(ReleaseIndexTest, NotesFullOfBracesReadAsNotesOfAnyOtherCharacter) {
    const ReleaseIndex braces = ReleaseIndex::read(serverCatalogue('}'));
    const ReleaseIndex letters = ReleaseIndex::read(serverCatalogue('x'));
    ASSERT_EQ(braces.releases.size(), 6u);
    EXPECT_EQ(test::releaseIndexText(braces, false), test::releaseIndexText(letters, false));
    for (std::size_t i = 0; i < braces.releases.size(); ++i) {
        std::string expected = letters.releases[i].notes.str();
        // The filler is the only x in these notes; the other characters are the decoded quote and
        // back slash, so the replacement turns the letter notes into exactly the brace notes.
        std::replace(expected.begin(), expected.end(), 'x', '}');
        EXPECT_EQ(braces.releases[i].notes.str(), expected) << i;
        EXPECT_NE(expected.find("\"\\"), std::string::npos);
    }

    // Broken after such notes, the text fails as the property-tree reader says.
    for (const std::string& broken : {serverCatalogue('}').substr(0, 150000), serverCatalogue('}') + ",",
                                      serverCatalogue('}').insert(60000, "\x01")}) {
        // The expected message comes from findJsonSyntaxError and not from a literal. The three
        // texts are cut off inside the third release's notes, followed by a stray comma, or given
        // a raw control character inside the first release's notes.
        const auto expected = findJsonSyntaxError(broken);
        ASSERT_TRUE(expected);
        try {
            ReleaseIndex::read(broken);
            ADD_FAILURE() << "read";
        } catch (const boost::property_tree::json_parser::json_parser_error& e) {
            EXPECT_EQ(std::string(e.what()), expected->what());
        }
    }
}

// These inputs are refused on purpose where the property-tree reader accepted them or overflowed
// its stack. An empty error marks the neighbouring inputs that still have to be read, which fixes
// the limit from both sides.
TEST(ReleaseIndexTest, RefusesWhatThePropertyTreeReaderLetThrough) {
    const auto nested = [](std::size_t depth) {
        // Containers open at once: the document, "releases" (empty) and the rest.
        return "{\"releases\": [], \"deep\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
               "}";
    };
    struct Case {
        std::string json;
        std::string error;  // empty: read
    };
    // The accepted text holds well-formed sequences of two, three and four bytes. Of the refused
    // ones, C0 AF and E0 80 AF are overlong spellings of the slash, ED A0 80 encodes the surrogate
    // U+D800, and F4 90 80 80 would be U+110000, one above the highest code point.
    const Case cases[] = {
        // Nesting is bounded; the old reader recursed per level and overflowed its stack.
        {nested(kMaxJsonDepth), ""},
        {nested(kMaxJsonDepth + 1), "<unspecified file>(1): nesting too deep"},
        {"{\"releases\": [\n" + release(1, package("p", ", \"x\": " + std::string(100000, '['))) + "]}",
         "<unspecified file>(2): nesting too deep"},
        // UTF-8 must be well-formed: overlong forms, surrogates and values above U+10FFFF are refused.
        {"{\"releases\": [], \"a\": \"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9\"}", ""},
        {"{\"releases\": [], \"a\": \"\xC0\xAF\"}", "<unspecified file>(1): invalid code sequence"},
        {"{\"releases\": [], \"a\": \"\xE0\x80\xAF\"}", "<unspecified file>(1): invalid code sequence"},
        {"{\"releases\": [],\n\"a\": \"\xED\xA0\x80\"}", "<unspecified file>(2): invalid code sequence"},
        {"{\"releases\": [], \"a\": \"\xF4\x90\x80\x80\"}", "<unspecified file>(1): invalid code sequence"},
    };
    for (const Case& c : cases) {
        try {
            ReleaseIndex::read(c.json);
            // Reached only when the read succeeded, so a case that expects an error fails here.
            // The message shows at most 80 characters, because one of the inputs holds 100000
            // brackets.
            EXPECT_EQ(c.error, "") << c.json.substr(0, 80);
        } catch (const boost::property_tree::json_parser_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.json.substr(0, 80);
        }
    }
}

// A missing list, an empty one and a "releases" value that is a plain string are treated alike: no
// error and no records.
TEST(ReleaseIndexTest, NoReleasesGivesAnEmptyCatalogue) {
    for (const std::string json : {R"({})", R"({"releases": []})", R"({"releases": "none"})"}) {
        const ReleaseIndex read = ReleaseIndex::read(json);
        EXPECT_TRUE(read.releases.empty()) << json;
        EXPECT_TRUE(read.plugins.empty()) << json;
    }
}

// A valid release stands before the broken one each time, and the read still has to throw instead
// of returning the part that was good. Any exception type passes here; the exact texts are checked
// in the next test.
TEST(ReleaseIndexTest, ABrokenReleaseEntryFailsTheWholeIndex) {
    const std::string entries[] = {
        R"({"date": 0, "notes": ""})",
        R"({"version": 1, "notes": ""})",
        R"({"version": 1, "date": 0})",
        R"({"version": "-1", "date": 0, "notes": ""})",
        R"({"version": "1.5", "date": 0, "notes": ""})",
        R"({"version": 4294967296, "date": 0, "notes": ""})",
        R"({"version": "abc", "date": 0, "notes": ""})",
        R"({"version": " 1", "date": 0, "notes": ""})",
        R"({"version": 1, "date": "1e3", "notes": ""})",
        R"({"version": 1, "date": 9223372036854775807, "notes": ""})",
        R"({"version": 1, "date": 99999999999999999999, "notes": ""})",
    };
    for (const std::string& entry : entries) {
        EXPECT_ANY_THROW(ReleaseIndex::read(index({release(2, package("ok")), entry}))) << entry;
    }
    EXPECT_THROW(ReleaseIndex::read("{\"releases\": [}"), boost::property_tree::json_parser_error);
}

// The first group covers syntax errors, whose text names the line; the second covers release
// entries that parse but do not convert. Syntax is settled for the whole text first, so an error
// behind a bad release entry still wins.
TEST(ReleaseIndexTest, MalformedIndexesFailWithTheReadersTexts) {
    struct Case {
        std::string json;
        std::string error;
    };
    const std::string ok = R"({"version": 1, "date": 0, "notes": ""})";
    const Case cases[] = {
        // Not JSON: the text names the line.
        {"", "<unspecified file>(1): expected value"},
        {" \n\t\r\n ", "<unspecified file>(3): expected value"},
        {R"({"releases": [})", "<unspecified file>(1): expected value"},
        {"{\"releases\": [\n{\"version\": 1 \"date\": 0}]}", "<unspecified file>(2): expected '}' or ','"},
        {R"({"releases" []})", "<unspecified file>(1): expected ':'"},
        {"{releases: []}", "<unspecified file>(1): expected key string"},
        {R"({"releases": [1 2]})", "<unspecified file>(1): expected ']' or ','"},
        {R"({"releases": tru})", "<unspecified file>(1): expected 'true'"},
        {R"({"a": fals})", "<unspecified file>(1): expected 'false'"},
        {R"({"a": nul})", "<unspecified file>(1): expected 'null'"},
        {R"({"a": -})", "<unspecified file>(1): expected digits after -"},
        {R"({"a": 1.})", "<unspecified file>(1): need at least one digit after '.'"},
        {R"({"a": 1e+})", "<unspecified file>(1): need at least one digit in exponent"},
        {R"({"a": 01})", "<unspecified file>(1): expected '}' or ','"},
        {R"({"a": "abc})", "<unspecified file>(1): unterminated string"},
        {R"({"a": "\x"})", "<unspecified file>(1): invalid escape sequence"},
        {R"({"a": "\u12"})", "<unspecified file>(1): invalid escape sequence"},
        {R"({"a": "\udc00"})", "<unspecified file>(1): invalid codepoint, stray low surrogate"},
        {R"({"a": "\ud800"})", "<unspecified file>(1): invalid codepoint, stray high surrogate"},
        {R"({"a": "\ud800\n"})", "<unspecified file>(1): expected codepoint reference after high surrogate"},
        {R"({"a": "\ud800\u0041"})", "<unspecified file>(1): expected low surrogate after high surrogate"},
        {"{\"a\": \"tab\there\"}", "<unspecified file>(1): invalid code sequence"},
        {"{\"a\": \"\x80\"}", "<unspecified file>(1): invalid code sequence"},
        {"{\"a\": \"\xC3\"}", "<unspecified file>(1): invalid code sequence"},
        {"{\"a\": \"\xF8\x88\x80\x80\x80\"}", "<unspecified file>(1): invalid code sequence"},
        {R"({"releases": []} x)", "<unspecified file>(1): garbage after data"},
        {R"({"releases": []}})", "<unspecified file>(1): garbage after data"},
        {R"({"a": [1,]})", "<unspecified file>(1): expected value"},
        {R"({"a": 1,})", "<unspecified file>(1): expected key string"},
        {R"({"releases": [)", "<unspecified file>(1): expected value"},
        {R"({"releases": [{})", "<unspecified file>(1): expected ']' or ','"},
        {"{\n\"releases\": [\n" + ok + "\n]\n", "<unspecified file>(5): expected '}' or ','"},
        {R"({"releases": [], "a\x": 1})", "<unspecified file>(1): invalid escape sequence"},
        {R"({"releases": [], "releases": [], "\ud800": 1})",
         "<unspecified file>(1): invalid codepoint, stray high surrogate"},
        // A first byte of EF drops the first three bytes, whatever they are.
        {"\xEF{\"releases\": []}", "<unspecified file>(1): expected value"},
        // Not JSON anywhere wins over a release entry that does not read.
        {R"({"releases": [{"date": 0, "notes": ""}, x]})", "<unspecified file>(1): expected value"},
        {R"({"releases": [{"version": "a", "date": 0, "notes": ""}], "b": [1 2]})",
         "<unspecified file>(1): expected ']' or ','"},
        // A release entry without a required key, or with a value that does not convert.
        {R"({"releases": [{"date": 0, "notes": ""}]})", "No such node (version)"},
        {R"({"releases": [{"version": 1, "notes": ""}]})", "No such node (date)"},
        {R"({"releases": [{"version": 1, "date": 0}]})", "No such node (notes)"},
        {R"({"releases": [5]})", "No such node (version)"},
        {R"({"releases": [[1, 2]]})", "No such node (version)"},
        {R"({"rel\u0065ases": {"x": {"Version": 1, "date": 0, "notes": ""}}})", "No such node (version)"},
        {R"({"releases": [{"version": "abc", "date": 0, "notes": ""}]})",
         "Release version is not a number: abc"},
        {R"({"releases": [{"version": 1.5, "date": 0, "notes": ""}]})",
         "Release version is not a number: 1.5"},
        {R"({"releases": [{"version": true, "date": 0, "notes": ""}]})",
         "Release version is not a number: true"},
        {R"({"releases": [{"version": null, "date": 0, "notes": ""}]})",
         "Release version is not a number: null"},
        {R"({"releases": [{"version": {"a": 1}, "date": 0, "notes": ""}]})",
         "Release version is not a number: "},
        {R"({"releases": [{"version": -1, "date": 0, "notes": ""}]})", "Release version is not a number: -1"},
        {R"({"releases": [{"version": "\u0031x", "date": 0, "notes": ""}]})",
         "Release version is not a number: 1x"},
        {R"({"releases": [{"version": 4294967296, "date": 0, "notes": ""}]})",
         "Release version out of range: 4294967296"},
        {R"({"releases": [{"version": 1, "date": 1e3, "notes": ""}]})", "Release date is not a number: 1e3"},
        {R"({"releases": [{"version": 1, "date": 99999999999999999999, "notes": ""}]})",
         "Release date out of range: 99999999999999999999"},
        {R"({"releases": [{"version": 1, "date": 9223372036854775807, "notes": ""}]})",
         "Release date out of range: 9223372036854775807"},
        // The first of repeated keys counts; the version is read before the date.
        {R"({"releases": [{"version": "x", "version": 1, "date": 0, "notes": ""}]})",
         "Release version is not a number: x"},
        {R"({"releases": [{"notes": "", "date": "soon", "version": "later"}]})",
         "Release version is not a number: later"},
        {R"({"releases": [)" + ok + R"(, {"version": 2, "date": "x", "notes": ""}]})",
         "Release date is not a number: x"},
    };
    for (const Case& c : cases) {
        try {
            ReleaseIndex::read(c.json);
            // Marks an input that was read although it should have failed. It records the failure
            // without throwing, so the handler below does not see it and the remaining cases still
            // run.
            ADD_FAILURE() << "read: " << c.json;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.json;
        }
    }
}

}  // namespace
}  // namespace qm
