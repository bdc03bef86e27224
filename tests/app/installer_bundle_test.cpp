// The application bundle and the installer archive that the build assembles.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "platform/linux/bundle_executable_path.h"
#include "platform/linux/bundle_info.h"
#include "sdk/src/common/util/program_version.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/version.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

const fs::path kBundle = QM_APP_BUNDLE;
const fs::path kArchive = QM_APP_ARCHIVE;

// Ends the read-only session with zip_discard, which frees the archive without trying to write
// anything back. unique_ptr skips its deleter for a null pointer, so a failed zip_open needs no
// special case.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Returns the whole uncompressed entry: the size from its stat record sets the buffer, and one
// read must fill it exactly. An entry that cannot be opened gives an empty string.
std::string entryText(zip_t* archive, zip_uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    EXPECT_EQ(zip_stat_index(archive, index, 0, &stat), 0);
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive, index, 0), zip_fclose);
    if (!file)
        return {};
    std::string text(stat.size, '\0');
    EXPECT_EQ(zip_fread(file.get(), text.data(), stat.size), static_cast<zip_int64_t>(stat.size));
    return text;
}

TEST(InstallerBundleTest, BundleCarriesTheProgramUnderItsInfoPlistName) {
    const BundleInfo info = BundleInfo::fromBundle(kBundle);
    EXPECT_EQ(info.version, parseVersion(utf8ToWide(kProgramVersionText)));
    // Equality alone would also hold if both versions came out as 0.
    EXPECT_NE(info.version, 0u);
    EXPECT_EQ(info.executable, L"Quillmarsh Installer");
    const fs::path executable = bundleExecutablePath(kBundle);
    EXPECT_EQ(executable, kBundle / "Contents/MacOS/Quillmarsh Installer");
    // lstat looks at the path itself; stat would follow a symbolic link and report its target as a
    // regular file.
    struct stat st {};
    ASSERT_EQ(::lstat(executable.c_str(), &st), 0) << executable;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "a real file: the bundle path comes from the executable's real path";
    // The mask 07777 keeps the set-id and sticky bits in the comparison, so 04755 fails as well as
    // 0700.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    for (const char* resource : {"EULA.txt", "fonts/Roboto-Regular.ttf", "fonts/Roboto-Italic.ttf",
                                 "fonts/Roboto-Bold.ttf", "fonts/Roboto-BoldItalic.ttf"}) {
        EXPECT_GT(fs::file_size(kBundle / "Contents/Resources" / resource), 0u) << resource;
    }
}

TEST(InstallerBundleTest, ArchiveHoldsTheContentsWithModesAndItsInfoPlistFirst) {
    int error = 0;
    const std::unique_ptr<zip_t, ZipCloser> archive(zip_open(kArchive.c_str(), ZIP_RDONLY, &error));
    ASSERT_TRUE(archive) << kArchive << " (libzip error " << error << ")";
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Stops here on an empty archive, because the next checks read entry 0.
    ASSERT_GT(count, 0);
    EXPECT_STREQ(zip_get_name(archive.get(), 0, 0), "Contents/Info.plist");
    EXPECT_EQ(BundleInfo::fromPlistText(utf8ToWide(entryText(archive.get(), 0))).version,
              BundleInfo::fromBundle(kBundle).version);

    std::set<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(name.rfind("Contents/", 0), 0u) << name;
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        // Entry 0 is the bundle's own Info.plist, checked above; at every later index that file
        // name is refused in whatever folder it lies.
        if (i > 0) {
            EXPECT_NE(fs::path(name).filename(), "Info.plist")
                << "a second Info.plist before the bundle's own";
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(archive.get(), static_cast<zip_uint64_t>(i), 0, &system,
                                                   &attributes),
                  0);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX) << name;
        // For entries marked as Unix, the upper 16 bits of the attributes hold st_mode: 0x81ED0000
        // >> 16 is 0x81ED, octal 0100755, a regular file with mode 0755.
        const unsigned mode = attributes >> 16;
        if (name == "Contents/MacOS/Quillmarsh Installer") {
            EXPECT_TRUE(S_ISREG(mode));
            EXPECT_EQ(mode & 07777, 0755u);
        }
        if (name.back() == '/') {
            EXPECT_TRUE(S_ISDIR(mode)) << name;
        }
    }
    // Every entry of the bundle is in the archive.
    for (fs::recursive_directory_iterator it(kBundle / "Contents"), end; it != end; ++it) {
        // Cuts off the bundle path and the slash after it: with kBundle "/b/Q.app" (8 characters),
        // "/b/Q.app/Contents/MacOS" from position 9 is "Contents/MacOS". This relies on kBundle
        // having no trailing slash.
        std::string relative = it->path().string().substr(kBundle.string().size() + 1);
        // Folder entries in the archive end with a slash, so the name gets one before the lookup.
        // symlink_status keeps a link to a folder from counting as a folder.
        if (fs::is_directory(it->symlink_status()))
            relative += "/";
        EXPECT_EQ(names.count(relative), 1u) << relative;
    }
}

// The libraries the bundle's program names as needed (readelf's NEEDED entries).
std::set<std::string> neededLibraries() {
    // The quotes keep the space in the executable's name from splitting the shell's argument.
    const std::string command = "readelf -d '" + bundleExecutablePath(kBundle).string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::set<std::string> needed;
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        const std::string text = line;
        // Other readelf lines can carry brackets too, so '[' is sought only on NEEDED lines. From
        // "(NEEDED) Shared library: [libc.so.6]" the text between the brackets, "libc.so.6", is
        // kept.
        const auto open = text.find("(NEEDED)") != std::string::npos ? text.find('[') : std::string::npos;
        if (open != std::string::npos)
            needed.insert(text.substr(open + 1, text.find(']', open) - open - 1));
    }
    return needed;
}

// libcurl and GIO (with the TLS, Kerberos and GLib libraries behind them) are opened at their first
// use: linked, they would be loaded before every first frame.
TEST(InstallerBundleTest, ProgramNeedsNeitherTheHttpNorTheTrashNorTheZipLibraryAtStart) {
    const std::set<std::string> needed = neededLibraries();
    // If readelf fails, the set is empty and every check for absence below would pass; libc.so.6
    // proves that the list was really read.
    ASSERT_TRUE(needed.count("libc.so.6")) << "readelf gave no list of needed libraries";
    for (const char* lazy : {"libcurl.so.4", "libcurl-gnutls.so.4", "libgio-2.0.so.0", "libgobject-2.0.so.0",
                             "libglib-2.0.so.0", "libzip.so.4"})
        EXPECT_EQ(needed.count(lazy), 0u) << lazy;
}

// Boost's compiled parts are linked into the program: each shared one was one more library to load
// and relocate at every start.
TEST(InstallerBundleTest, ProgramNeedsNoBoostLibrary) {
    const std::set<std::string> needed = neededLibraries();
    ASSERT_TRUE(needed.count("libc.so.6")) << "readelf gave no list of needed libraries";
    // A prefix match covers each Boost part whatever its name or version suffix, where the test
    // above compares whole library names.
    for (const std::string& library : needed)
        EXPECT_NE(library.rfind("libboost_", 0), 0u) << library;
}

}  // namespace
}  // namespace qm
