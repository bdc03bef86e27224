// Resource: the bytes of a file of the application bundle's resources folder, read whole on first
// request and cached by name until freeResources. The cache is used on the main thread only.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

class Resource {
  public:
    explicit Resource(std::wstring name) : name(std::move(name)) {}
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    std::string data;   // the whole file; empty when it is missing or empty
    std::wstring name;  // the name it was first requested under

    // The cached resource of name (relative to the resources folder, such as "EULA.txt" or
    // "fonts/Roboto-Regular.ttf"); read at the first request, never null. A missing file gives empty
    // data, and so does every later request for that name.
    static const Resource* load(std::wstring_view name);

    // The bytes of name as load reads them, neither taken from the cache nor kept in it: for a
    // caller that holds the bytes itself and would otherwise keep a second copy.
    static std::string read(std::wstring_view name);

    // True when resourceFolder() / name is a regular file; nothing is read or cached.
    static bool exists(std::wstring_view name);
};

// Sets the resources folder from the running executable: its folder's parent / "Resources".
void initResourceFolder();
// Sets the resources folder explicitly (tests, tools).
void initResourceFolder(const boost::filesystem::path& folder);
// The resources folder; empty until initResourceFolder runs.
const boost::filesystem::path& resourceFolder();

// Destroys every cached Resource; pointers from load become invalid.
void freeResources();

}  // namespace qm
