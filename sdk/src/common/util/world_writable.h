// Making files and folders readable, writable and executable by everyone: the elevated command
// process and the user's process share what the program creates. A symbolic link is never changed
// or followed: its target keeps its mode, and the recursive form never descends into a linked folder.
// A file with more than one hard link is left alone too: one of its names may lie in a folder that
// another account can write, planted there to steer the change to a file elsewhere.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <functional>
#include <string>

namespace qm {

// Adds 0777 to the mode of path (special bits stay). A symbolic link, and anything but a folder with
// more than one hard link, is left alone and is not an error. A failure, a missing path included, is logged
// as "Could not set permissions on '<path>': <message>".
void makeWorldWritable(const boost::filesystem::path& path);

// The same, with the failure only in error (cleared first); nothing is logged. Never throws.
void makeWorldWritableQuiet(const boost::filesystem::path& path, boost::system::error_code& error);

// The same on an open descriptor (what it refers to, never a link). Never throws.
void makeWorldWritableQuiet(int fd, boost::system::error_code& error);

// Entries the recursive walk leaves alone, itself and everything below it (for example bundles).
// entry is an O_PATH descriptor of the entry (never a link), and isFolder comes from it, so a swap
// after the walk looked cannot change the answer for what it then changes.
using WorldWritableSkip = std::function<bool(const boost::filesystem::path& path, int entry, bool isFolder)>;

// How many folders deep below its starting path the recursive walk goes: a folder that deep is
// changed, but what it holds is left as it is (said once in a warning naming it). This bounds the
// descriptors and memory the walk holds, whatever chain of folders another account plants.
inline constexpr std::size_t kWorldWritableMaxDepth = 256;

// Depth first, in directory-listing order: the path, then each entry below it. An entry that is gone
// by the time the walk opens it (another account may add and remove entries while it runs) is named
// in the warning "Could not set permissions on '<entry>': <message>" and passed over. Stops at the
// first other failure, which is left in error. Links are left alone and never descended into; an entry (the
// starting path included) for which skip returns true is left alone with its whole subtree. Its
// time grows with the number of entries, not with their depth.
void makeWorldWritableRecursive(const boost::filesystem::path& path, boost::system::error_code& error,
                                const WorldWritableSkip& skip = {});

// Called with each listed entry (its folder's descriptor and its name) before the walk opens it.
// For tests only: set it while no walk runs; an empty function removes it.
using WorldWritableListingHook = std::function<void(int folder, const char* name)>;
void setWorldWritableListingHook(WorldWritableListingHook hook);

// The same for the entry `name` of the open folder `parent`; shown is its path, given to skip.
void makeWorldWritableRecursiveAt(int parent, const std::string& name, const boost::filesystem::path& shown,
                                  boost::system::error_code& error, const WorldWritableSkip& skip = {});

}  // namespace qm
