#include "engine/release_index.h"

#include <simdjson.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>
#include <charconv>
#include <deque>
#include <map>
#include <stdexcept>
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

std::string_view trimmedToken(std::string_view token) {
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r')) {
        token.remove_suffix(1);
    }
    return token;
}

// utf8ToWide with one allocation for the ASCII text that nearly every catalogue value is.
std::wstring wide(std::string_view text) {
    std::wstring out(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            return utf8ToWide(text);
        }
        out[i] = static_cast<wchar_t>(c);
    }
    return out;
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
    // json: the whole text; end: the end of the buffer being read (json itself, or a padded copy).
    Reader(std::string_view json, const char* end) : json_(json), end_(end) {}

    ReleaseIndex read(od::document& document) {
        if (type(document.type()) == od::json_type::object) {
            bool seen = false;
            for (auto result : take(document.get_object())) {
                od::field field = take(std::move(result));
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
                check(take(std::move(result)), 1);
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
        const std::optional<const char*> stop = readJsonString(begin, end_, content, scratch_);
        if (!stop || (ends != nullptr && *stop != ends)) {
            notJson();
        }
        if (content.data() == scratch_.data()) {
            content = store_.emplace_back(scratch_);
        }
        return content;
    }

    std::string_view key(od::field& field) { return string(field.key().raw()); }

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

    std::string_view text(od::value value, std::size_t depth) {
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
    void check(od::value value, std::size_t depth) {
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
                od::field field = take(std::move(result));
                key(field);
                check(field.value(), depth + 1);
            }
        } else {
            for (auto result : take(value.get_array())) {
                check(take(std::move(result)), depth + 1);
            }
        }
    }

    // Calls each(value, key) for the values of an object or array (an array's keys are empty), and
    // checks a lone value, which has none.
    template <typename Each>
    void forEachValue(od::value value, std::size_t depth, Each&& each) {
        const od::json_type kind = type(value.type());
        if (kind == od::json_type::object) {
            for (auto result : take(value.get_object())) {
                od::field field = take(std::move(result));
                const std::string_view name = key(field);
                each(field.value(), name);
            }
        } else if (kind == od::json_type::array) {
            for (auto result : take(value.get_array())) {
                each(take(std::move(result)), std::string_view());
            }
        } else {
            text(value, depth);
        }
    }

    void releases(od::value value) {
        forEachValue(value, 1, [this](od::value entry, std::string_view) {
            store_.clear();
            ReleaseFields& fields = release(entry);
            addRelease(fields);
        });
    }

    ReleaseFields& release(od::value entry) {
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
            od::field field = take(std::move(result));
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
                forEachValue(value, kDepth, [this, &fields](od::value package, std::string_view) {
                    readPackage(package, packageSlot(fields));
                });
                used = true;
            } else if (name == "dependencies" && !fields.hasDependencies) {
                fields.hasDependencies = true;
                forEachValue(value, kDepth, [this, &fields](od::value file, std::string_view dependency) {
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

    void readPackage(od::value entry, PackageFields& fields) {
        constexpr std::size_t kDepth = 5;
        if (type(entry.type()) != od::json_type::object) {
            check(entry, kDepth - 1);
            return;
        }
        for (auto result : take(entry.get_object())) {
            od::field field = take(std::move(result));
            const std::string_view name = key(field);
            od::value& value = field.value();
            std::optional<std::string_view>* slot = nullptr;
            if (name == "id") {
                slot = &fields.id;
            } else if (name == "displayName") {
                slot = &fields.displayName;
            } else if (name == "fileName") {
                slot = &fields.fileName;
            } else if (name == "tagLine") {
                slot = &fields.tagLine;
            } else if (name == "free") {
                slot = &fields.free;
            } else if (name == "color") {
                slot = &fields.color;
            } else if (name == "packageMac") {
                slot = &fields.packageMac;
            } else if (name == "packagePresets") {
                slot = &fields.packagePresets;
            }
            if (slot != nullptr && !*slot) {
                *slot = text(value, kDepth);
                continue;
            }
            std::vector<std::string_view>* list = nullptr;
            if (name == "dependencies" && !fields.hasDependencies) {
                fields.hasDependencies = true;
                list = &fields.dependencies;
            } else if (name == "formats" && !fields.hasFormats) {
                fields.hasFormats = true;
                list = &fields.formats;
            }
            if (list == nullptr) {
                check(value, kDepth);
                continue;
            }
            forEachValue(value, kDepth, [this, list](od::value item, std::string_view) {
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
        release.notes = wide(*fields.notes);
        release.preview = fields.preview && (*fields.preview == "true" || *fields.preview == "1");

        if (fields.plugins != nullptr && release.version > newestVersion_) {
            newestVersion_ = release.version;
            newestPlugins_ = fields.plugins;
        }
        for (std::size_t i = 0; i < fields.packageCount; ++i) {
            addPackage(packages_[i], release);
        }
        for (const auto& [name, file] : fields.dependencies) {
            release.dependencies.insert_or_assign(wide(name), wide(file));
        }
        index_.releases.push_back(std::move(release));
    }

    // Steps that succeed before a failure stay done: the plug-in is made and knows the release even
    // when the package itself cannot be read.
    void addPackage(const PackageFields& fields, Release& release) {
        if (!fields.id) {
            return;
        }
        std::wstring id = wide(*fields.id);
        Plugin* plugin = pluginFor(id, fields);
        if (plugin == nullptr) {
            return;
        }
        plugin->addReleaseVersion(release.version);
        if (!fields.packageMac) {
            return;
        }
        PluginPackage package;
        package.packageMac = wide(*fields.packageMac);
        if (fields.packagePresets) {
            package.packagePresets = wide(*fields.packagePresets);
        }
        package.dependencies.reserve(fields.dependencies.size());
        for (const std::string_view name : fields.dependencies) {
            package.dependencies.push_back(interned(name));
        }
        for (const std::string_view format : fields.formats) {
            package.formats.insert(interned(format));
        }
        for (const std::wstring& format : package.formats) {
            if (!plugin->hasFormat(format)) {
                plugin->addFormat(format);
            }
        }
        release.packages.insert_or_assign(std::move(id), std::move(package));
    }

    // The plug-in of the id, made from this entry when it is the id's first; nothing when the entry
    // cannot make it.
    Plugin* pluginFor(const std::wstring& id, const PackageFields& fields) {
        const auto found = plugins_.find(id);
        if (found != plugins_.end()) {
            return found->second;
        }
        if (!fields.displayName || !fields.fileName) {
            return nullptr;
        }
        Plugin::Description description;
        description.id = id;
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
        Plugin* plugin = index_.plugins.back().get();
        plugins_.emplace(id, plugin);
        return plugin;
    }

    // Format and dependency names repeat in every release: each is converted once.
    const std::wstring& interned(std::string_view name) {
        auto found = names_.find(name);
        if (found == names_.end()) {
            found = names_.emplace(std::string(name), wide(name)).first;
        }
        return found->second;
    }

    const std::string_view json_;
    const char* const end_;
    ReleaseIndex index_;
    std::uint32_t newestVersion_ = 0;
    const char* newestPlugins_ = nullptr;
    ReleaseFields releaseFields_;
    std::vector<PackageFields> packages_;
    std::unordered_map<std::wstring, Plugin*> plugins_;
    std::map<std::string, std::wstring, std::less<>> names_;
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

ReleaseIndex readPadded(std::string_view json, simdjson::padded_string_view padded) {
    const char* end = padded.data() + padded.size();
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

ReleaseIndex ReleaseIndex::read(std::string_view json, std::size_t spareCapacity) {
    const std::string_view text = withoutByteOrderMark(json);
    if (spareCapacity >= kReadPadding) {
        return readPadded(json, simdjson::padded_string_view(text, text.size() + spareCapacity));
    }
    const simdjson::padded_string copy(text);
    return readPadded(json, copy);
}

}  // namespace qm
