// ReleaseIndex: the release index ("files/releases/index.json") read into the catalogue: the releases,
// one Plugin per product id, and the plug-in list of the newest release that is written back to the
// data folder.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/plugin.h"
#include "engine/release.h"

namespace qm {

struct ReleaseIndex {
    // Sorted stably by version, highest first.
    std::vector<Release> releases;
    // One per product id, built from the first package entry of the id, in order of first appearance.
    std::vector<boost::shared_ptr<Plugin>> plugins;
    // The JSON text, as the index writes it, of the "plugins" value of the first release entry with
    // the highest version above 0 (previews included); nothing when no such entry has one.
    std::optional<std::string> newestPlugins;

    // Reads JSON text in one pass, straight into the records. The text is read where it lies when at
    // least kReadPadding bytes after it may be read (spareCapacity: a buffer's capacity beyond the text,
    // as the file loader leaves it); otherwise it is copied once into a padded buffer. A catalogue shaped
    // as the server writes it ({"releases": [...]}) is indexed release entry by release entry, each entry
    // once, so that the memory the read takes stays small; other text is indexed whole.
    // Throws, with the texts of the property-tree reader that the other JSON files go through:
    // boost::property_tree::json_parser::json_parser_error for text that is not JSON (see
    // findJsonSyntaxError), boost::property_tree::ptree_bad_path ("No such node (version)") for a release
    // entry without "version", "date" or "notes", and std::invalid_argument or std::out_of_range for a
    // version or date that does not read as a decimal integer of its range. Text that is not JSON anywhere
    // wins over an entry that does not read. A package entry that fails is skipped for its release only; what
    // it did before failing stays done (a plug-in made, a release version recorded).
    static ReleaseIndex read(std::string_view json, std::size_t spareCapacity = 0);

    // Readable bytes the reader needs after the text to read it in place.
    static const std::size_t kReadPadding;

    // What the reads of the calling thread have done so far, counted where the text is indexed: for
    // tests that check how much work a read does, not how long it takes.
    struct Work {
        std::size_t windows = 0;       // windows of the text indexed entry by entry (those that failed too)
        std::size_t wholeTexts = 0;    // texts indexed whole
        std::size_t bytesIndexed = 0;  // bytes of both
    };
    static const Work& work();
};

}  // namespace qm
