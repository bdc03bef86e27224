#include "engine/release_index.h"

#include <simdjson.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>
#include <charconv>
#include <cstring>
#include <deque>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/json_grammar.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

const std::size_t ReleaseIndex::kReadPadding = simdjson::SIMDJSON_PADDING;

namespace {

namespace od = simdjson::ondemand;

// The text stops being JSON somewhere; findJsonSyntaxError says where, in the reader's words.
struct NotJson {};

[[noreturn]] void notJson() {
    throw NotJson{};
}

template <typename T>
T take(simdjson::simdjson_result<T>&& result) {
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS) {
        notJson();
    }
    return value;
}

// The value of a result in place: the iterators' results are read where they stand, as a copy of
// one stored a member at a time and read back whole stalls the store buffer.
template <typename T>
T& taken(simdjson::simdjson_result<T>& result) {
    if (result.error() != simdjson::SUCCESS) {
        notJson();
    }
    return result.value_unsafe();
}

std::string_view trimmedToken(std::string_view token) {
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r')) {
        token.remove_suffix(1);
    }
    return token;
}

// utf8ToWide, with a plain widening (which the compiler vectorises) for the ASCII text that nearly
// every catalogue value is.
std::wstring wide(std::string_view text) {
    unsigned char bits = 0;
    for (const char c : text) {
        bits |= static_cast<unsigned char>(c);
    }
    if (bits >= 0x80) {
        return utf8ToWide(text);
    }
    return std::wstring(text.begin(), text.end());
}

// Whether text is the literal, compared as one block of the literal's known length.
template <std::size_t N>
bool is(std::string_view text, const char (&literal)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

[[noreturn]] void noSuchNode(const char* key) {
    throw boost::property_tree::ptree_bad_path("No such node", boost::property_tree::ptree::path_type(key));
}

// Whole decimal text only: no sign for unsigned values, no white space, no fraction.
template <typename Integer>
Integer integerValue(std::string_view text, const char* key) {
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range(std::string("Release ") + key + " out of range: " + std::string(text));
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument(std::string("Release ") + key + " is not a number: " + std::string(text));
    }
    return value;
}

// What one package entry holds, as text. Views point into the input or into the reader's store.
struct PackageFields {
    std::optional<std::string_view> id, displayName, fileName, tagLine, free, color, packageMac,
        packagePresets;
    std::vector<std::string_view> dependencies;
    std::vector<std::string_view> formats;
    bool hasDependencies = false;
    bool hasFormats = false;

    void clear() {
        id = displayName = fileName = tagLine = free = color = packageMac = packagePresets = std::nullopt;
        dependencies.clear();
        formats.clear();
        hasDependencies = hasFormats = false;
    }
};

// What one release entry holds. Its keys may come in any order, so the entry is gathered first and
// built once it has been read whole.
struct ReleaseFields {
    std::optional<std::string_view> version, date, notes, preview;
    const char* plugins = nullptr;  // where its "plugins" value starts, when it has one
    bool hasDependencies = false;
    std::vector<std::pair<std::string_view, std::string_view>> dependencies;
    std::size_t packageCount = 0;
};

// Each value of the document is read where it stands, as the property-tree reader would hold it:
// the text of a string (unescaped), number or literal; an empty text for an object or array, whose
// values are still checked. Only the first of repeated keys counts.
class Reader {
  public:
    // json: the whole text; end: the end of the text being read (json's, or its padded copy's).
    Reader(std::string_view json, const char* end) : json_(json), end_(end), textEnd_(end) {}

    ReleaseIndex read(od::document& document) {
        if (type(document.type()) == od::json_type::object) {
            bool seen = false;
            for (auto result : take(document.get_object())) {
                od::field& field = taken(result);
                // Every key is read, so a malformed one is found wherever it stands.
                if (key(field) == "releases" && !seen) {
                    seen = true;
                    releases(field.value());
                } else {
                    check(field.value(), 1);
                }
            }
        } else if (type(document.type()) == od::json_type::array) {
            for (auto result : take(document.get_array())) {
                od::value& value = taken(result);
                check(value, 1);
            }
        } else {
            // A lone value holds no releases.
            if (auto error = findJsonSyntaxError(json_)) {
                throw *error;
            }
            return {};
        }
        const char* location = nullptr;
        if (document.current_location().get(location) != simdjson::OUT_OF_BOUNDS) {
            notJson();  // more after the value
        }
        return finish();
    }

    // Reads one release entry from the window of the text that begins with it (and may hold what
    // follows it); windowEnd: where the window ends. Returns where the entry ends, or nothing when the
    // window does not hold the whole entry (then nothing of it is kept).
    std::optional<const char*> releaseInWindow(od::document& window, const char* windowEnd) {
        end_ = windowEnd;
        store_.clear();
        ReleaseFields* fields = nullptr;
        const char* location = nullptr;
        try {
            od::value entry = take(window.get_value());
            fields = &release(entry);
        } catch (const NotJson&) {
            return std::nullopt;
        }
        const simdjson::error_code after = window.current_location().get(location);
        if (after == simdjson::OUT_OF_BOUNDS) {
            location = windowEnd;  // nothing but white space follows in the window
        } else if (after != simdjson::SUCCESS) {
            return std::nullopt;
        }
        addRelease(*fields);
        end_ = textEnd_;
        return location;
    }

    ReleaseIndex finish() {
        end_ = textEnd_;
        if (newestPlugins_ != nullptr) {
            index_.newestPlugins = std::string(jsonValueText(newestPlugins_, end_));
        }
        std::stable_sort(index_.releases.begin(), index_.releases.end(),
                         [](const Release& a, const Release& b) { return a.version > b.version; });
        return std::move(index_);
    }

  private:
    template <typename Result>
    static od::json_type type(Result&& result) {
        od::json_type kind{};
        if (std::forward<Result>(result).get(kind) != simdjson::SUCCESS) {
            notJson();
        }
        return kind;
    }

    // The string whose text starts at begin; ends: where it must end (after its closing quote).
    std::string_view string(const char* begin, const char* ends = nullptr) {
        std::string_view content;
        const char* const stop = readJsonString(begin, end_, content, scratch_);
        if (stop == nullptr || (ends != nullptr && stop != ends)) {
            notJson();
        }
        if (content.data() == scratch_.data()) {
            content = store_.emplace_back(scratch_);
        }
        return content;
    }

    std::string_view key(od::field& field) { return string(field.key().raw()); }

    // A package entry's key. One of the names the reader looks for, written without an escape, is
    // known from its bytes (the name and the closing quote) without reading it as a string.
    std::string_view packageKey(od::field& field) {
        static constexpr std::string_view kNames[] = {
            "id",    "displayName", "fileName",       "tagLine", "free",
            "color", "packageMac",  "packagePresets", "formats", "dependencies"};
        const char* const raw = field.key().raw();
        // The names are shorter than the padding that follows the text, so the bytes are readable.
        for (const std::string_view name : kNames) {
            if (raw[0] == name[0] && std::memcmp(raw, name.data(), name.size()) == 0 &&
                raw[name.size()] == '"') {
                return name;
            }
        }
        return string(raw);
    }

    // A scalar is left for the iterator to skip, and its skipping takes whatever follows for more of
    // the value: so what follows is checked here to be the end of one.
    std::string_view scalarToken(od::value& value) const {
        const std::string_view token = value.raw_json_token();
        const char* after = token.data() + token.size();
        if (after >= end_ || (*after != ',' && *after != '}' && *after != ']')) {
            notJson();
        }
        return trimmedToken(token);
    }

    std::string_view text(od::value& value, std::size_t depth) {
        switch (type(value.type())) {
            case od::json_type::string: {
                const std::string_view token = scalarToken(value);
                return string(token.data() + 1, token.data() + token.size());
            }
            case od::json_type::number: {
                const std::string_view token = scalarToken(value);
                if (!isJsonNumber(token)) {
                    notJson();
                }
                return token;
            }
            case od::json_type::boolean:
            case od::json_type::null: {
                const std::string_view token = scalarToken(value);
                if (token != "true" && token != "false" && token != "null") {
                    notJson();
                }
                return token;
            }
            case od::json_type::object:
            case od::json_type::array:
                check(value, depth);
                return {};
        }
        notJson();
    }

    // Reads a value that nothing uses, only to check it. depth: the containers around it.
    void check(od::value& value, std::size_t depth) {
        const od::json_type kind = type(value.type());
        if (kind != od::json_type::object && kind != od::json_type::array) {
            text(value, depth);
            return;
        }
        if (depth + 1 > kMaxJsonDepth) {
            notJson();
        }
        if (kind == od::json_type::object) {
            for (auto result : take(value.get_object())) {
                od::field& field = taken(result);
                key(field);
                check(field.value(), depth + 1);
            }
        } else {
            for (auto result : take(value.get_array())) {
                od::value& item = taken(result);
                check(item, depth + 1);
            }
        }
    }

    // Calls each(value, key) for the values of an object or array (an array's keys are empty), and
    // checks a lone value, which has none.
    template <typename Each>
    void forEachValue(od::value& value, std::size_t depth, Each&& each) {
        const od::json_type kind = type(value.type());
        if (kind == od::json_type::object) {
            for (auto result : take(value.get_object())) {
                od::field& field = taken(result);
                const std::string_view name = key(field);
                each(field.value(), name);
            }
        } else if (kind == od::json_type::array) {
            for (auto result : take(value.get_array())) {
                od::value& item = taken(result);
                each(item, std::string_view());
            }
        } else {
            text(value, depth);
        }
    }

    void releases(od::value& value) {
        forEachValue(value, 1, [this](od::value& entry, std::string_view) {
            store_.clear();
            ReleaseFields& fields = release(entry);
            addRelease(fields);
        });
    }

    ReleaseFields& release(od::value& entry) {
        constexpr std::size_t kDepth = 3;
        ReleaseFields& fields = releaseFields_;
        fields.version = fields.date = fields.notes = fields.preview = std::nullopt;
        fields.plugins = nullptr;
        fields.hasDependencies = false;
        fields.dependencies.clear();
        fields.packageCount = 0;
        if (type(entry.type()) != od::json_type::object) {
            check(entry, kDepth - 1);
            return fields;
        }
        for (auto result : take(entry.get_object())) {
            od::field& field = taken(result);
            const std::string_view name = key(field);
            od::value& value = field.value();
            const auto first = [&](std::optional<std::string_view>& slot) {
                if (slot) {
                    return false;
                }
                slot = text(value, kDepth);
                return true;
            };
            bool used = false;
            if (name == "version") {
                used = first(fields.version);
            } else if (name == "date") {
                used = first(fields.date);
            } else if (name == "notes") {
                used = first(fields.notes);
            } else if (name == "preview") {
                used = first(fields.preview);
            } else if (name == "plugins" && fields.plugins == nullptr) {
                fields.plugins = value.raw_json_token().data();
                forEachValue(value, kDepth, [this, &fields](od::value& package, std::string_view) {
                    readPackage(package, packageSlot(fields));
                });
                used = true;
            } else if (name == "dependencies" && !fields.hasDependencies) {
                fields.hasDependencies = true;
                forEachValue(value, kDepth, [this, &fields](od::value& file, std::string_view dependency) {
                    fields.dependencies.emplace_back(dependency, text(file, kDepth + 1));
                });
                used = true;
            }
            if (!used) {
                check(value, kDepth);
            }
        }
        return fields;
    }

    PackageFields& packageSlot(ReleaseFields& fields) {
        if (fields.packageCount == packages_.size()) {
            packages_.emplace_back();
        }
        PackageFields& package = packages_[fields.packageCount++];
        package.clear();
        return package;
    }

    // The field of a package entry that a key names, when it is one read as text. Sorted by length,
    // each key is compared with one name at most.
    static std::optional<std::string_view>* textSlot(PackageFields& fields, std::string_view name) {
        switch (name.size()) {
            case 2:
                return is(name, "id") ? &fields.id : nullptr;
            case 4:
                return is(name, "free") ? &fields.free : nullptr;
            case 5:
                return is(name, "color") ? &fields.color : nullptr;
            case 7:
                return is(name, "tagLine") ? &fields.tagLine : nullptr;
            case 8:
                return is(name, "fileName") ? &fields.fileName : nullptr;
            case 10:
                return is(name, "packageMac") ? &fields.packageMac : nullptr;
            case 11:
                return is(name, "displayName") ? &fields.displayName : nullptr;
            case 14:
                return is(name, "packagePresets") ? &fields.packagePresets : nullptr;
            default:
                return nullptr;
        }
    }

    void readPackage(od::value& entry, PackageFields& fields) {
        constexpr std::size_t kDepth = 5;
        if (type(entry.type()) != od::json_type::object) {
            check(entry, kDepth - 1);
            return;
        }
        for (auto result : take(entry.get_object())) {
            od::field& field = taken(result);
            const std::string_view name = packageKey(field);
            od::value& value = field.value();
            std::optional<std::string_view>* const slot = textSlot(fields, name);
            if (slot != nullptr && !*slot) {
                *slot = text(value, kDepth);
                continue;
            }
            std::vector<std::string_view>* list = nullptr;
            if (is(name, "dependencies") && !fields.hasDependencies) {
                fields.hasDependencies = true;
                list = &fields.dependencies;
            } else if (is(name, "formats") && !fields.hasFormats) {
                fields.hasFormats = true;
                list = &fields.formats;
            }
            if (list == nullptr) {
                check(value, kDepth);
                continue;
            }
            forEachValue(value, kDepth, [this, list](od::value& item, std::string_view) {
                list->push_back(text(item, kDepth + 1));
            });
        }
    }

    void addRelease(const ReleaseFields& fields) {
        Release release;
        if (!fields.version) {
            noSuchNode("version");
        }
        release.version = integerValue<std::uint32_t>(*fields.version, "version");
        if (!fields.date) {
            noSuchNode("date");
        }
        release.day = releaseDayFromSeconds(integerValue<std::int64_t>(*fields.date, "date"));
        if (!fields.notes) {
            noSuchNode("notes");
        }
        release.notes = SharedUtf8Text(std::string(*fields.notes));
        release.preview = fields.preview && (*fields.preview == "true" || *fields.preview == "1");

        if (fields.plugins != nullptr && release.version > newestVersion_) {
            newestVersion_ = release.version;
            newestPlugins_ = fields.plugins;
        }
        // In index order, so that plug-ins are made and learn of the release as their entries come;
        // then the entries that stay are built, sorted by id.
        kept_.clear();
        for (std::size_t i = 0; i < fields.packageCount; ++i) {
            addPackage(packages_[i], release.version);
        }
        const auto& packageOrder =
            lastOfEachKey(kept_, [](const KeptPackage& kept) -> const SharedText& { return kept.id->text; });
        decltype(release.packages)::sequence_type sortedPackages;
        sortedPackages.reserve(packageOrder.size());
        for (const std::size_t i : packageOrder) {
            PluginPackage& package =
                sortedPackages
                    .emplace_back(std::piecewise_construct, std::forward_as_tuple(kept_[i].id->text),
                                  std::forward_as_tuple())
                    .second;
            build(package, *kept_[i].fields, *kept_[i].id);
        }
        release.packages.adopt_sequence(boost::container::ordered_unique_range, std::move(sortedPackages));

        dependencies_.clear();
        for (const auto& [name, file] : fields.dependencies) {
            dependencies_.emplace_back(interned(name).text, wide(file));
        }
        decltype(release.dependencies)::sequence_type sortedDependencies;
        for (const std::size_t i : lastOfEachKey(
                 dependencies_, [](const auto& entry) -> const SharedText& { return entry.first; })) {
            sortedDependencies.push_back(std::move(dependencies_[i]));
        }
        release.dependencies.adopt_sequence(boost::container::ordered_unique_range,
                                            std::move(sortedDependencies));
        index_.releases.push_back(std::move(release));
    }

    // The positions of entries (given in index order) sorted by key; of entries with equal keys only
    // the last, as one insert_or_assign after another would leave it.
    template <typename Entry, typename Key>
    const std::vector<std::size_t>& lastOfEachKey(const std::vector<Entry>& entries, Key key) {
        order_.resize(entries.size());
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        const auto byKey = [&entries, &key](std::size_t a, std::size_t b) {
            return key(entries[a]) < key(entries[b]);
        };
        if (!std::is_sorted(order_.begin(), order_.end(), byKey)) {
            std::stable_sort(order_.begin(), order_.end(), byKey);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            if (i + 1 == order_.size() || byKey(order_[i], order_[i + 1])) {
                order_[kept++] = order_[i];
            }
        }
        order_.resize(kept);
        return order_;
    }

    struct Name;

    // A package entry that made or found its plug-in and names a package file.
    struct KeptPackage {
        const PackageFields* fields;
        Name* id;
    };

    // Steps that succeed before a failure stay done: the plug-in is made and knows the release even
    // when the package itself cannot be read.
    void addPackage(const PackageFields& fields, std::uint32_t version) {
        if (!fields.id) {
            return;
        }
        Name& id = interned(*fields.id);
        Plugin* plugin = pluginFor(id, fields);
        if (plugin == nullptr) {
            return;
        }
        plugin->addReleaseVersion(version);
        if (!fields.packageMac) {
            return;
        }
        if (id.formats.take(fields.formats, *this)) {
            for (const SharedText& format : id.formats.built) {
                if (!plugin->hasFormat(format)) {
                    plugin->addFormat(format);
                }
            }
        }
        id.dependencies.take(fields.dependencies, *this);
        kept_.push_back({&fields, &id});
    }

    // The package of the last kept entry of its id: the lists the id holds are that entry's.
    void build(PluginPackage& package, const PackageFields& fields, const Name& id) {
        package.packageMac = CompactText(*fields.packageMac);
        if (fields.packagePresets) {
            package.packagePresets = CompactText(*fields.packagePresets);
        }
        package.dependencies = id.dependencies.built;
        package.formats = id.formats.built;
    }

    // A list of names as a product's entry gave it last, as read and as built. The entries of one
    // product mostly repeat their lists release after release; a repeated list is not built again.
    template <typename Built>
    struct NameList {
        std::vector<std::string> texts;
        Built built;

        // Takes texts; false when they are the ones held, whose built list the package then shares.
        bool take(const std::vector<std::string_view>& read, Reader& reader) {
            if (std::equal(read.begin(), read.end(), texts.begin(), texts.end())) {
                return false;
            }
            texts.assign(read.begin(), read.end());
            std::vector<SharedText> names;
            names.reserve(read.size());
            for (const std::string_view text : read) {
                names.push_back(reader.interned(text).text);
            }
            built = Built(std::move(names));
            return true;
        }
    };

    // What the reader knows of a name the index uses.
    struct Name {
        SharedText text;
        // As a product id: its plug-in, once an entry has made it, and the lists its last kept entry
        // gave.
        Plugin* plugin = nullptr;
        NameList<PluginPackage::Formats> formats;
        NameList<PluginPackage::Names> dependencies;
    };

    // The plug-in of the id, made from this entry when it is the id's first; nothing when the entry
    // cannot make it.
    Plugin* pluginFor(Name& id, const PackageFields& fields) {
        if (id.plugin != nullptr || !fields.displayName || !fields.fileName) {
            return id.plugin;
        }
        Plugin::Description description;
        description.id = id.text;
        description.displayName = wide(*fields.displayName);
        description.fileName = wide(*fields.fileName);
        if (fields.tagLine) {
            description.tagLine = wide(*fields.tagLine);
        }
        description.free = fields.free && *fields.free == "true";
        if (fields.color) {
            description.color = pluginColorFromText(wide(*fields.color));
        }
        try {
            index_.plugins.push_back(boost::make_shared<Plugin>(std::move(description)));
        } catch (const std::runtime_error&) {
            return nullptr;  // a file name that is not one path component
        }
        id.plugin = index_.plugins.back().get();
        return id.plugin;
    }

    // Each name is converted once, however often the index repeats it.
    Name& interned(std::string_view name) {
        auto found = names_.find(name);
        if (found == names_.end()) {
            found = names_.emplace(std::string(name), Name{SharedText(wide(name))}).first;
        }
        return found->second;
    }

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>()(name);
        }
    };

    const std::string_view json_;
    // The end of the buffer being read: the whole text's, or a window's while one is read.
    const char* end_;
    const char* const textEnd_;
    ReleaseIndex index_;
    std::uint32_t newestVersion_ = 0;
    const char* newestPlugins_ = nullptr;
    ReleaseFields releaseFields_;
    std::vector<PackageFields> packages_;
    // What the release being read holds, in index order.
    std::vector<KeptPackage> kept_;
    std::vector<std::pair<SharedText, std::wstring>> dependencies_;
    std::vector<std::size_t> order_;
    // Keyed by the name's UTF-8 text.
    std::unordered_map<std::string, Name, NameHash, std::equal_to<>> names_;
    // Decoded strings (those with escapes) of the release entry being read.
    std::deque<std::string> store_;
    std::string scratch_;
};

[[noreturn]] void throwSyntaxError(std::string_view json) {
    if (auto error = findJsonSyntaxError(json)) {
        throw *error;
    }
    // The fast reader refused what the check accepts: a case neither knows a text for.
    throw boost::property_tree::json_parser::json_parser_error("not readable as JSON", "", 0);
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* skipSpace(const char* p, const char* end) {
    while (p < end && isJsonSpace(*p)) {
        ++p;
    }
    return p;
}

// Where text continues after white space and then the character c; nothing when c does not come next.
std::optional<const char*> after(char c, const char* p, const char* end) {
    p = skipSpace(p, end);
    if (p == end || *p != c) {
        return std::nullopt;
    }
    return p + 1;
}

thread_local ReleaseIndex::Work readWork;

// The length of the longest start of the length bytes at begin that ends with a brace followed by a
// comma, as an entry of a list does (0 when there is none): a window that ends anywhere else cannot
// hold the entry and whatever follows it whole. Braces alone would be a poor mark in notes made of
// braces; a brace and a comma inside a string still fool it, and the window then fails to read.
std::size_t objectEndBefore(const char* begin, std::size_t length) {
    for (const char* p = begin + length;;) {
        const void* comma = ::memrchr(begin, ',', static_cast<std::size_t>(p - begin));
        if (comma == nullptr) {
            return 0;
        }
        p = static_cast<const char*>(comma);
        const char* before = p;
        while (before != begin && isJsonSpace(before[-1])) {
            --before;
        }
        if (before != begin && before[-1] == '}') {
            return static_cast<std::size_t>(before - begin);
        }
    }
}

// The catalogue as the server writes it, {"releases": [{...}, ...]}, read entry by entry: each entry
// is indexed on its own in a small window, where it lies, so that the index of the whole text (four
// bytes per token, most of them fresh pages, which a process's first read pays for dearly) is never
// built. Nothing when the text has another shape or a window does not read; the whole text is then
// read the usual way, which also gives any failure its usual outcome. bufferEnd: the end of the
// readable bytes after the text.
std::optional<ReleaseIndex> readInWindows(std::string_view json, const char* begin, const char* end,
                                          const char* bufferEnd) {
    constexpr std::string_view kKey = "\"releases\"";
    std::optional<const char*> p = after('{', begin, end);
    if (!p) {
        return std::nullopt;
    }
    *p = skipSpace(*p, end);
    if (static_cast<std::size_t>(end - *p) < kKey.size() || std::memcmp(*p, kKey.data(), kKey.size()) != 0 ||
        !(p = after(':', *p + kKey.size(), end)) || !(p = after('[', *p, end))) {
        return std::nullopt;
    }
    const char* entry = skipSpace(*p, end);
    if (entry == end || *entry != '{') {
        return std::nullopt;  // no entries, or entries that are not objects
    }
    Reader reader(json, end);
    od::parser parser;
    // The entry read from a window of its first length bytes; nothing when they do not hold it whole.
    // cutString: set when the window ended inside a string.
    const auto readWindow = [&](const char* from, std::size_t length,
                                bool& cutString) -> std::optional<const char*> {
        if (length == 0) {
            return std::nullopt;
        }
        if (parser.capacity() < length &&
            parser.allocate(std::max(length, 2 * parser.capacity())) != simdjson::SUCCESS) {
            throw NotJson();  // read as a whole instead
        }
        ++readWork.windows;
        readWork.bytesIndexed += length;
        // The bytes after the window are read, never indexed: the index ends with the window.
        od::document document;
        const simdjson::error_code indexed =
            parser
                .iterate(
                    simdjson::padded_string_view(from, length, static_cast<std::size_t>(bufferEnd - from)))
                .get(document);
        if (indexed != simdjson::SUCCESS) {
            cutString = indexed == simdjson::UNCLOSED_STRING;
            return std::nullopt;
        }
        return reader.releaseInWindow(document, from + length);
    };
    std::size_t reach = 16 * 1024;
    // Set once a window's last brace lay in a string (notes full of braces): from then on each entry
    // is measured by its brackets outside strings before it is read, not guessed, so that it is
    // indexed once.
    bool measure = false;
    for (;;) {
        std::optional<const char*> entryEnd;
        std::size_t guessed = 0;  // the length of a window that did not read
        bool cutString = false;
        if (!measure) {
            const std::size_t rest = static_cast<std::size_t>(end - entry);
            std::size_t length = std::min(reach, rest);
            if (length < rest) {
                length = objectEndBefore(entry, length);
            }
            entryEnd = readWindow(entry, length, cutString);
            if (!entryEnd && length == rest) {
                return std::nullopt;
            }
            measure = cutString;
            guessed = length;
        }
        if (!entryEnd) {
            // The guess ended inside the entry, or inside a string: the entry is measured instead.
            // Windows grown until one reads would, on such strings, reach to the end of the text for
            // every entry.
            const std::size_t exact = jsonValueText(entry, end).size();
            if (exact != guessed) {
                entryEnd = readWindow(entry, exact, cutString);
            }
        }
        if (!entryEnd) {
            return std::nullopt;
        }
        // The next entry is likely as long as this one.
        const std::size_t used = static_cast<std::size_t>(*entryEnd - entry);
        reach = used + used / 4 + 1024;
        const char* next = skipSpace(*entryEnd, end);
        if (next != end && *next == ',') {
            entry = skipSpace(next + 1, end);
            if (entry == end || *entry != '{') {
                return std::nullopt;
            }
            continue;
        }
        if (!(p = after(']', next, end)) || !(p = after('}', *p, end)) || skipSpace(*p, end) != end) {
            return std::nullopt;
        }
        return reader.finish();
    }
}

ReleaseIndex readPadded(std::string_view json, simdjson::padded_string_view padded) {
    const char* end = padded.data() + padded.size();
    try {
        if (std::optional<ReleaseIndex> index =
                readInWindows(json, padded.data(), end, padded.data() + padded.capacity())) {
            return std::move(*index);
        }
    } catch (const NotJson&) {
    } catch (const std::exception&) {
        // Read again as a whole, which gives the failure its place among the others.
    }
    ++readWork.wholeTexts;
    readWork.bytesIndexed += padded.size();
    try {
        od::parser parser;
        od::document document;
        if (parser.iterate(padded).get(document) != simdjson::SUCCESS) {
            notJson();
        }
        return Reader(json, end).read(document);
    } catch (const NotJson&) {
        throwSyntaxError(json);
    } catch (const std::exception&) {
        if (auto error = findJsonSyntaxError(json)) {
            throw *error;
        }
        throw;
    }
}

}  // namespace

const ReleaseIndex::Work& ReleaseIndex::work() {
    return readWork;
}

ReleaseIndex ReleaseIndex::read(std::string_view json, std::size_t spareCapacity) {
    const std::string_view text = withoutByteOrderMark(json);
    if (spareCapacity >= kReadPadding) {
        return readPadded(json, simdjson::padded_string_view(text, text.size() + spareCapacity));
    }
    const simdjson::padded_string copy(text);
    return readPadded(json, copy);
}

}  // namespace qm
