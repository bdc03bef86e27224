// Replays the release index reader over the catalogues the tests and the sample use, and over
// inputs mutated from them by a fixed sequence: no crash, no read past the input (AddressSanitizer
// sees a block that ends where the reader's padding ends), and the same outcome as the property-tree
// reader the index used to go through, error texts included.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <charconv>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/release_index.h"
#include "sdk/src/common/util/utf.h"
#include "tests/app/fixture_catalogue.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace pt = boost::property_tree;

// The catalogue as the property-tree reader built it: a whole tree first, then every field looked up.
class TreeReader {
  public:
    // Good for one call per object: the result is moved out at the end, while plugins_ still
    // points at plug-ins the result now owns. The tests build a fresh TreeReader for each input.
    ReleaseIndex read(const std::string& json) {
        pt::ptree tree;
        std::istringstream in(json);
        pt::read_json(in, tree);
        // Starting from 0 with a strict comparison means that a release of version 0 never
        // supplies the newest plug-in list, and that of two equal versions the first in the text
        // does.
        std::uint32_t newestVersion = 0;
        const pt::ptree* newest = nullptr;
        if (const auto releases = tree.get_child_optional("releases")) {
            for (const auto& [key, entry] : *releases) {
                Release release;
                // The order of these lookups decides which error is reported when several fields
                // are bad: version, then date, then notes. None of them is caught here, so one bad
                // release fails the whole read.
                release.version = integer<std::uint32_t>(entry, "version");
                release.day = releaseDayFromSeconds(integer<std::int64_t>(entry, "date"));
                release.notes = SharedUtf8Text(entry.get<std::string>("notes"));
                const auto preview = entry.get_optional<std::string>("preview");
                // The tree keeps a JSON literal as its text, so true and "true" both count, as do
                // 1 and "1". Another value, or no key at all, means no preview.
                release.preview = preview && (*preview == "true" || *preview == "1");
                const auto plugins = entry.get_child_optional("plugins");
                if (plugins && release.version > newestVersion) {
                    newestVersion = release.version;
                    newest = &*plugins;
                }
                if (plugins) {
                    for (const auto& [name, package] : *plugins) {
                        readPackage(package, release);
                    }
                }
                if (const auto dependencies = entry.get_child_optional("dependencies")) {
                    for (const auto& [name, file] : *dependencies) {
                        // A repeated name keeps its last file. Array elements have empty keys in
                        // the tree, so ["a", "b"] ends as a single entry with an empty name and
                        // the file "b".
                        release.dependencies[SharedText(utf8ToWide(name))] = utf8ToWide(file.data());
                    }
                }
                index_.releases.push_back(std::move(release));
            }
        }
        if (newest != nullptr) {
            // newest points into the local tree, so its text has to be taken before this method
            // returns.
            index_.newestPlugins = dump(*newest);
        }
        // Newest first. The sort is stable, so releases of equal version stay in the order of the
        // text and the result can be compared line by line.
        std::stable_sort(index_.releases.begin(), index_.releases.end(),
                         [](const Release& a, const Release& b) { return a.version > b.version; });
        return std::move(index_);
    }

    // A tree written so that two equal trees give equal text.
    static std::string dump(const pt::ptree& tree) {
        // Writes the node's own text and then its children in order: {"a": 1} and {"a": "1"} both
        // give "<>{a=<1>{},}". Spacing, escapes and the quoting of numbers therefore make no
        // difference to a comparison.
        std::string text = "<" + tree.data() + ">{";
        for (const auto& [key, child] : tree) {
            text += key + "=" + dump(child) + ",";
        }
        return text + "}";
    }

  private:
    template <typename Integer>
    static Integer integer(const pt::ptree& entry, const char* key) {
        // Quoted and bare numbers arrive here as the same text. A missing key throws from
        // get_child, with the property tree's own message.
        const std::string& text = entry.get_child(key).data();
        Integer value{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Range is tested before leftover characters, so for a 32-bit version "99999999999x" is
        // reported as out of range and not as no number.
        if (error == std::errc::result_out_of_range) {
            throw std::out_of_range(std::string("Release ") + key + " out of range: " + text);
        }
        // from_chars stops at the first character it can't use and takes neither leading spaces
        // nor a plus sign. "12a" leaves end short of the text's end and is refused; so is "-1" for
        // the unsigned version, though it is a valid date.
        if (error != std::errc() || end != text.data() + text.size()) {
            throw std::invalid_argument(std::string("Release ") + key + " is not a number: " + text);
        }
        return value;
    }

    // A package that lacks a required text is dropped without failing its release, because the
    // property tree's lookup errors are runtime errors. What was done before the throw stays: with
    // an id but no packageMac, the plug-in is still listed and has this release's version, yet the
    // release gets no package for it.
    void readPackage(const pt::ptree& entry, Release& release) {
        try {
            const std::wstring id = utf8ToWide(entry.get<std::string>("id"));
            // The first entry with an id builds the Plugin and so fixes its names. Later entries
            // with that id, in this release or another, only add versions and formats.
            auto found = plugins_.find(id);
            if (found == plugins_.end()) {
                index_.plugins.push_back(boost::make_shared<Plugin>(entry));
                // The raw pointer stays valid as index_.plugins grows, because growth moves the
                // shared pointers and not the plug-ins they own.
                found = plugins_.emplace(id, index_.plugins.back().get()).first;
            }
            Plugin& plugin = *found->second;
            plugin.addReleaseVersion(release.version);
            // Filled on the side and stored only once complete, so a throw halfway leaves no
            // partial package in the release. If an id comes twice in one release, the later
            // package replaces the earlier.
            PluginPackage package;
            package.packageMac = CompactText(entry.get<std::string>("packageMac"));
            package.packagePresets = CompactText(entry.get<std::string>("packagePresets", std::string()));
            package.dependencies = PluginPackage::Names(names(entry, "dependencies"));
            package.formats = PluginPackage::Formats(names(entry, "formats"));
            for (const std::wstring& format : package.formats) {
                plugin.addFormat(format);
            }
            release.packages[SharedText(id)] = std::move(package);
        } catch (const std::runtime_error&) {
        }
    }

    // Takes the values of an array or an object alike, ignoring keys. A missing key or a plain
    // text such as "none" gives an empty list. A nested value counts by its own text, which is
    // empty: {"k": "au", "l": ["x"]} gives "au" and "".
    static std::vector<SharedText> names(const pt::ptree& entry, const char* key) {
        std::vector<SharedText> names;
        if (const auto list = entry.get_child_optional(key)) {
            for (const auto& [name, value] : *list) {
                names.emplace_back(utf8ToWide(value.data()));
            }
        }
        return names;
    }

    ReleaseIndex index_;
    // Finds a plug-in by id across all releases. The pointers are borrowed; index_.plugins owns
    // the objects.
    std::unordered_map<std::wstring, Plugin*> plugins_;
};

std::string narrow(const std::wstring& text) {
    return wideToUtf8(text);
}

// Everything a read gives, as text; an error gives its text.
template <typename Read>
std::string outcome(Read&& read, bool newestIsJson) {
    // The read runs inside the try, so a refusal becomes text that begins with "error: " and two
    // readers can be compared by their messages as well as by their results.
    try {
        const ReleaseIndex index = read();
        std::ostringstream out;
        for (const Release& release : index.releases) {
            out << "release " << release.version << " " << release.day << " " << release.notes.str() << " "
                << release.preview << "\n";
            for (const auto& [name, file] : release.dependencies) {
                out << "  needs " << narrow(name) << "=" << narrow(file) << "\n";
            }
            for (const auto& [id, package] : release.packages) {
                // As the wide text a task is given.
                out << "  package " << narrow(id) << " " << narrow(package.packageMac.wide()) << " "
                    << narrow(package.packagePresets.wide()) << " |";
                for (const std::wstring& name : package.dependencies) {
                    out << narrow(name) << "|";
                }
                for (const std::wstring& format : package.formats) {
                    out << narrow(format) << "/";
                }
                out << "\n";
            }
        }
        for (const auto& plugin : index.plugins) {
            out << "plugin " << narrow(plugin->id()) << " " << narrow(plugin->displayName()) << " "
                << narrow(plugin->fileName()) << " " << narrow(plugin->tagLine()) << " " << plugin->free()
                << " " << plugin->color() << " " << plugin->latestVersion() << " |";
            for (const std::uint32_t version : plugin->releaseVersions()) {
                out << version << "|";
            }
            for (const std::wstring& format : plugin->formats()) {
                out << narrow(format) << "/";
            }
            out << "\n";
        }
        if (index.newestPlugins) {
            std::string newest = *index.newestPlugins;
            // The reader under test keeps this list as JSON text, while TreeReader has already
            // dumped it. Parsing and dumping the JSON brings both to one form; text that doesn't
            // parse turns the whole outcome into an error and so shows up as a difference.
            if (newestIsJson) {
                pt::ptree tree;
                std::istringstream in(newest);
                pt::read_json(in, tree);
                newest = TreeReader::dump(tree);
            }
            out << "newest " << newest << "\n";
        }
        return out.str();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// The reader on an input alone in a heap block that ends with the reader's padding, filled with
// bytes that would change the result if they were taken for JSON.
std::string readInPlace(const std::string& json, char fill) {
    // The block is exactly the input plus the padding, with no terminator and no spare capacity
    // asked for, so that a read even one byte beyond the padding leaves the allocation.
    std::vector<char> block(json.size() + ReleaseIndex::kReadPadding, fill);
    std::copy(json.begin(), json.end(), block.begin());
    return outcome(
        [&] {
            // The view ends with the JSON itself; the second argument tells the reader how many
            // bytes after it may be touched.
            return ReleaseIndex::read(std::string_view(block.data(), json.size()),
                                      ReleaseIndex::kReadPadding);
        },
        true);
}

bool isWellFormedUtf8(const std::string& text) {
    // Bytes that don't survive the trip to wide text and back can't have been well-formed.
    return wideToUtf8(utf8ToWide(text)) == text;
}

// splitmix64: the same sequence on every machine.
class Sequence {
  public:
    std::uint64_t next() {
        // The state moves by a fixed step and the lines below only mix a copy of it. Unsigned
        // arithmetic wraps modulo 2^64, which the algorithm relies on.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives a value from 0 to bound - 1. A bound of 0 gives 0 without a division and without
    // drawing a number, which lets mutated work on a text that has become empty.
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }

  private:
    // A fixed start makes failures repeatable. Adding, removing or reordering draws changes all
    // the inputs that follow, since one Sequence serves all seeds.
    std::uint64_t state_ = 18;
};

std::string mutated(std::string text, Sequence& sequence) {
    // Characters that carry meaning in JSON: brackets, quotes, escapes, digits and the letters of
    // its literals. The last three are single bytes of multi-byte UTF-8, so inserting one can make
    // the input ill-formed.
    static const std::string kPieces = "{}[]\":,\\ \n0123456789-+.eEtrufalsn/ubx\t\xC3\xA9\xEF";
    const std::size_t steps = 1 + sequence.below(3);
    for (std::size_t step = 0; step < steps; ++step) {
        // May equal the text's size. Insertion then appends and truncation changes nothing, while
        // erasing, replacing and swapping need the bounds checks below.
        const std::size_t at = sequence.below(text.size() + 1);
        const char piece = kPieces[sequence.below(kPieces.size())];
        switch (sequence.below(6)) {
            case 0:
                if (at < text.size()) {
                    text.erase(at, 1);
                }
                break;
            case 1:
                text.insert(at, 1, piece);
                break;
            case 2:
                if (at < text.size()) {
                    text[at] = piece;
                }
                break;
            case 3: {
                // Repeats a piece of 1 to 24 bytes right where it stands, cut short at the end of
                // the text: with 10 bytes, at = 8 and a drawn length of 5, only 2 are repeated. At
                // the very end the length is 0 and nothing changes.
                const std::size_t length = std::min<std::size_t>(1 + sequence.below(24), text.size() - at);
                text.insert(at, text.substr(at, length));
                break;
            }
            case 4:
                text.resize(at);
                break;
            default: {
                // For an empty text both positions are 0, and the check below keeps either from
                // being used as an index.
                const std::size_t other = sequence.below(text.size());
                if (at < text.size()) {
                    std::swap(text[at], text[other]);
                }
            }
        }
    }
    return text;
}

std::vector<std::string> seeds() {
    // The folder only has to outlive the read below, as the seed keeps the file's text and not its
    // path.
    test::TempFolder folder;
    test::FixtureCatalogue::writeCacheFiles(folder.path());
    return {
        test::readFileText(folder.path() / "index.json"),
        // The sample catalogue of the demo.
        R"({
  "releases": [
    {
      "version": "65536", "date": "1704067200", "notes": "First release of the sample catalogue",
      "plugins": [
        {"id": "reed-synth", "displayName": "Reed Synth", "fileName": "ReedSynth",
         "packageMac": "ReedSynth-1.0.0.zip", "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase",
         "packageMac": "Anvilbase-1.0.0.zip", "formats": ["anvilbase"]}
      ]
    },
    {
      "version": "65792", "date": "1717200000", "notes": "Presets, wavetables and a content bank",
      "dependencies": {"wavetables": "Wavetables-1.1.0.zip"},
      "plugins": [
        {"id": "reed-synth", "displayName": "Reed Synth", "fileName": "ReedSynth",
         "packageMac": "ReedSynth-1.1.0.zip", "packagePresets": "ReedSynth-Presets-1.1.0.zip",
         "dependencies": ["wavetables"], "formats": ["vst2", "vst3", "au", "aax"]},
        {"id": "field-recordings", "displayName": "Field Recordings", "fileName": "FieldRecordings",
         "packageMac": "FieldRecordings-1.1.0.zip", "formats": ["bank"]}
      ]
    },
    {
      "version": "66048", "date": "1730419200", "notes": "Preview: not part of the sample", "preview": "true",
      "plugins": [
        {"id": "core", "displayName": "Anvilbase", "fileName": "Anvilbase",
         "packageMac": "Anvilbase-1.2.0.zip", "formats": ["anvilbase"]}
      ]
    }
  ]
})",
        // The reload task's: literals and numbers where texts usually stand.
        R"({"releases": [
    {"version": 65536, "date": 0, "notes": "one", "plugins": [
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "s1.zip", "formats": ["au"]}]},
    {"version": 131072, "date": -86401, "notes": "two", "preview": true, "plugins": [
        {"id": "synth", "displayName": "Synth", "fileName": "Synth", "packageMac": "s2.zip", "free": true,
         "formats": ["au", "vst3"], "color": "0x00ff00", "tagLine": null},
        {"id": "drum", "displayName": "Drum", "fileName": "Drum", "packageMac": "d2.zip", "formats": ["vst3"]}]}
    ]})",
        // Escapes, repeated keys, objects where arrays stand, keys in any order, unknown keys.
        "\xEF\xBB\xBF"
        R"({"other": {"a": [1, 2.5e-3, null, {"b": "c"}]}, "releases": {"x": {"plugins": {"p": {"packageMac":
            "m\u00e9.zip", "id": "\u0070", "fileName": "F\/1", "displayName": "D \"q\" \ud83c\udfb9",
            "formats": {"k": "au", "l": ["x"]}, "dependencies": "none", "id": "ignored"}, "q": 7},
            "notes": "N\u00e9\n", "version": "1", "version": 2, "date": "-1", "dependencies": ["a", "b"]},
            "y": {"version": 0, "date": 86399, "notes": {}, "plugins": [], "preview": "1"}},
         "releases": 5})",
    };
}

TEST(ReleaseIndexFuzzTest, MutatedCataloguesReadAsThePropertyTreeReaderReadThem) {
    Sequence sequence;
    std::size_t errors = 0;
    std::size_t read = 0;
    for (const std::string& seed : seeds()) {
        for (int round = 0; round < 1500; ++round) {
            // Round 0 takes the seed as it is, and later rounds each start again from the seed, so
            // damage doesn't pile up. Four seeds of 1500 rounds give 6000 inputs.
            const std::string json = round == 0 ? seed : mutated(seed, sequence);
            const std::string fast = readInPlace(json, '"');
            // With a quote as filler, a string cut off at the end would seem to be closed; with a
            // space it would not. Equal outcomes show that the filler has no say in the result.
            // The next line repeats the read without promising any padding.
            ASSERT_EQ(readInPlace(json, ' '), fast) << json;
            ASSERT_EQ(outcome([&] { return ReleaseIndex::read(json); }, true), fast) << json;

            const std::string expected = outcome([&] { return TreeReader().read(json); }, false);
            // A difference is excused only for ill-formed input, and then only if the reader
            // refused it for its encoding. Well-formed input must match exactly, error text
            // included.
            if (expected != fast && !isWellFormedUtf8(json)) {
                // Ill-formed UTF-8 that the property-tree reader let through is refused.
                EXPECT_NE(fast.find("invalid code sequence"), std::string::npos) << json;
            } else {
                ASSERT_EQ(fast, expected) << json;
            }
            (fast.rfind("error: ", 0) == 0 ? errors : read) += 1;
        }
    }
    // Both roads were taken often.
    EXPECT_GT(errors, 1000u);
    // The counts come from the reader under test. Without these floors the comparison could pass
    // while nearly all inputs were refused, or hardly any.
    EXPECT_GT(read, 500u);
}

// Entries far longer than the small part of the text the reader looks at first, braces inside strings
// where that part may be cut, escaped strings beside plain ones: read as the property-tree reader
// and as the same entries behind another key (which the reader takes as a whole) read them.
TEST(ReleaseIndexFuzzTest, LongEntriesReadAsThePropertyTreeReaderReadThem) {
    // Builds one release whose strings hold unpaired braces, so counting braces without following
    // quotes and escapes would end the entry in the wrong place. Ids repeat after 150 packages:
    // 900 packages name each id six times, which also exercises the replacing of packages within a
    // release.
    const auto entry = [](unsigned version, int packages) {
        std::string text = R"({"version": )" + std::to_string(version) +
                           R"(, "date": 86400, "notes": "a}\"}\\}é)" + std::string(300, '}') +
                           R"(", "dependencies": {"d}": "f\u00e9}.zip", "e": "e.zip"}, )" + R"("plugins": [)";
        for (int p = 0; p < packages; ++p) {
            const std::string id = "p" + std::to_string(p % 150);
            text += (p == 0 ? "" : ", ");
            text += R"({"id": ")" + id + R"(", "displayName": "Name \"}\" )" + id + R"(", "fileName": "F)" +
                    id + R"(", "tagLine": "}}}", "packageMac": ")" + id + "-" + std::to_string(version) +
                    R"(.zip", "dependencies": ["d}"], "formats": ["au", "vst\u0033"], "x": {"y": [{}, []]}})";
        }
        return text + "]}";
    };
    // The newest release comes first: its plug-in list is kept as text from a part of the text read long
    // before.
    const std::string entries =
        entry(5, 400) + ",\n" + entry(1, 2) + " , " + entry(2, 900) + "\t," + entry(4, 1);
    // Each text goes inside "releases": [...]. The substr(10) below cuts off {"version" and leaves
    // an entry starting with ": 1". The cut at 20000 characters ends inside the 900 packages. The
    // entry without a version fails on a missing field, and the last three break the JSON only
    // after all the long entries.
    const std::vector<std::string> releases = {
        entries,
        // A broken entry after long ones; a long one after a broken one.
        entry(3, 400) + "," + entry(1, 2).substr(10),
        entry(3, 400) + "," + entry(1, 2) + "," + entry(2, 900).substr(0, 20000) + "]}",
        R"({"date": 0, "notes": "", "plugins": []},)" + entries,
        entries + "]",
        entries + ",",
        entries + "]}, {",
    };
    for (const std::string& array : releases) {
        const std::string json = R"({"releases": [)" + array + "]}";
        const std::string fast = readInPlace(json, '"');
        ASSERT_EQ(fast, outcome([&] { return TreeReader().read(json); }, false)) << json.substr(0, 200);
        // The extra key adds no line break, so line numbers in error texts stay the same and the
        // outcomes can be compared whole.
        const std::string asAWhole = R"({"other": 1, "releases": [)" + array + "]}";
        ASSERT_EQ(fast, outcome([&] { return ReleaseIndex::read(asAWhole); }, true)) << json.substr(0, 200);
    }
    // The long entries were read, not refused.
    EXPECT_EQ(readInPlace(R"({"releases": [)" + entries + "]}", ' ').rfind("error: ", 0), std::string::npos);
}

}  // namespace
}  // namespace qm
