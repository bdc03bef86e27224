/*
 * Tests LazyFileContent against real files in a temporary folder. check() judges the path and
 * returns a failure as an Error, while the bytes are read by the first bytes() call, which reports
 * a failure by throwing. Several tests change the file between these two steps, which shows what
 * each step sees. Once a read has succeeded, later calls return the same text whatever happens to
 * the file.
 */
#include "net/lazy_file_content.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/file_future.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

TEST(LazyFileContentTest, CheckRefusesWhatCannotBeRead) {
    test::TempFolder folder;
    const fs::path fifo = folder.path() / "fifo";
    // Nobody opens the write end, so a plain blocking open for reading would wait here for ever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.makeFolder("folder");
    struct Case {
        fs::path path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {folder.path() / "missing", "[2] No such file or directory"},
        {folder.path() / "folder", "[21] Is a directory"},
        // Opened without blocking, and refused as no regular file.
        {fifo, "[22] Invalid argument"},
    };
    for (const Case& c : cases) {
        LazyFileContent content;
        const std::optional<Error> failure = content.check(c.path);
        ASSERT_TRUE(failure) << c.path;
        // Widening char by char is enough because the expected error texts are ASCII.
        EXPECT_EQ(failure->entries.at(0).second, L"Error reading file '" + c.path.wstring() + L"': " +
                                                     std::wstring(c.error.begin(), c.error.end()));
        // After a refused check the content is empty, and asking for it does not throw.
        EXPECT_EQ(content.bytes(), "");
        EXPECT_EQ(content.size(), 0u);
    }
}

TEST(LazyFileContentTest, BytesAreReadAtTheFirstAskOnly) {
    test::TempFolder folder;
    const fs::path path = folder.writeFile("f.bin", "first");
    LazyFileContent content;
    ASSERT_FALSE(content.check(path));
    EXPECT_EQ(content.size(), 5u);

    // The size of 5 came from check(). The read replaces it with the 14 bytes found now, so the
    // earlier value is no basis for a buffer.
    folder.writeFile("f.bin", "second version");
    EXPECT_EQ(content.bytes(), "second version");
    EXPECT_EQ(content.size(), 14u);
    folder.writeFile("f.bin", "third");
    EXPECT_EQ(content.bytes(), "second version");
}

TEST(LazyFileContentTest, ReadFailureThrowsAndCanBeRetried) {
    test::TempFolder folder;
    const fs::path path = folder.writeFile("f.bin", "abc");
    LazyFileContent content;
    ASSERT_FALSE(content.check(path));
    // The check has passed, so only the read can notice the loss. The failure must not be
    // remembered, or the retry below would not get the new file's bytes.
    fs::remove(path);
    try {
        (void)content.bytes();
        FAIL() << "bytes() did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error reading file '" + path.string() + "': [2] No such file or directory");
    }
    folder.writeFile("f.bin", "abc");
    EXPECT_EQ(content.bytes(), "abc");
}

TEST(LazyFileContentTest, BytesLeaveZeroedPaddingForReadersInPlace) {
    test::TempFolder folder;
    for (const std::string& text : {std::string(), std::string("{}"), std::string(5000, 'x')}) {
        LazyFileContent content;
        ASSERT_FALSE(content.check(folder.writeFile("f.json", text)));
        const std::string& bytes = content.bytes();
        EXPECT_EQ(bytes, text);
        // Fatal, because the comparison below would read outside the string's storage if the
        // capacity were too small.
        ASSERT_GE(bytes.capacity(), bytes.size() + kFileDataPadding) << text.size();
        // Within the capacity: the reader may load these bytes, and must find them zero.
        const char* const after = bytes.data() + bytes.size();
        EXPECT_EQ(std::string(after, kFileDataPadding), std::string(kFileDataPadding, '\0'));
    }
}

TEST(LazyFileContentTest, AFileOverTheCapIsRefusedBeforeItIsRead) {
    test::TempFolder folder;
    const fs::path path = folder.path() / "big.json";
    struct Case {
        std::uint64_t size;
        bool refused;
    };
    // The limit itself is still allowed: the first size is read in full, and one byte more gives
    // error 27.
    for (const Case c : {Case{kMaxFileDataSize, false}, Case{kMaxFileDataSize + 1, true}}) {
        // Sparse: no disk space, and it grows only after the check, as a file that another account
        // extends between the two would.
        folder.writeFile("big.json", "{");
        LazyFileContent content;
        // The file has one byte at this point, so the refusal has to come from bytes() looking at
        // the size again.
        ASSERT_FALSE(content.check(path));
        fs::resize_file(path, c.size);
        if (!c.refused) {
            EXPECT_EQ(content.bytes().size(), c.size);
            continue;
        }
        try {
            (void)content.bytes();
            ADD_FAILURE() << "read " << c.size << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Error reading file '" + path.string() + "': [27] File too large");
        }
    }
}

TEST(LazyFileContentTest, EmptyFileIsReadable) {
    test::TempFolder folder;
    LazyFileContent content;
    // Zero bytes are a valid content, so the returned optional holds no error.
    ASSERT_FALSE(content.check(folder.writeFile("empty", "")));
    EXPECT_EQ(content.size(), 0u);
    EXPECT_EQ(content.bytes(), "");
}

}  // namespace
}  // namespace qm
