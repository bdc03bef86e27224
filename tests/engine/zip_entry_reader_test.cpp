#include "engine/zip_entry_reader.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>

#include "engine/zip_archive.h"
#include "tests/engine/tree_digest.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

// What an entry's data can hold decides the room the unpack takes on disk before writing it. An entry
// whose directory claims nearly 4 GiB holds no more than its compressed bytes can give: as many for a
// stored one, at most 1032 times as many for a deflated one (zeros come close to that). An honest
// size stands.
TEST(ZipEntryReaderTest, AnEntryHoldsNoMoreThanItsCompressedBytesCanGive) {
    const test::TempFolder temp;
    const fs::path zip = temp.path() / "sizes.zip";
    const std::string incompressible = test::incompressibleBytes(1 << 20);
    const std::string zeros(4u << 20, '\0');
    constexpr std::uint32_t kClaim = 0xFFFFFFFEu;
    test::ZipBuilder(zip)
        .file("stored", incompressible, 0644, true)
        .file("stored claim", incompressible, 0644, true)
        .file("deflated", zeros)
        .file("deflated claim", zeros)
        .close();
    for (const char* name : {"stored claim", "deflated claim"})
        test::changeEntryField(zip, name, test::EntryField::Size, [](std::uint32_t) { return kClaim; });

    const ZipArchive archive = openZipArchive(zip);
    ZipEntryReader reader(archive);
    const auto open = [&](zip_uint64_t index, const char* name) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(reader.open(index)) << reader.damage();
        EXPECT_EQ(reader.method(), std::string(name).find("stored") == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
    };

    open(0, "stored");
    EXPECT_EQ(reader.mostSize(), incompressible.size());
    open(1, "stored claim");
    EXPECT_EQ(reader.size(), kClaim);
    EXPECT_EQ(reader.mostSize(), incompressible.size());
    open(2, "deflated");
    EXPECT_EQ(reader.mostSize(), zeros.size());
    open(3, "deflated claim");
    EXPECT_EQ(reader.size(), kClaim);
    EXPECT_GE(reader.mostSize(), zeros.size());
    EXPECT_EQ(reader.mostSize(), reader.compressedSize() * 1032);
}

}  // namespace
}  // namespace qm
