/*
 * Checks a buffered output stream over a file descriptor: bytes must land in the file in the order
 * written, and a failed write must come back as its errno. The stream takes a descriptor through
 * attach(), gathers data and reports the outcome from close(), which is 0 or an error number.
 * Linux's /dev/full plays the full disk, since writing to it fails with ENOSPC.
 */
#include "net/file_output_stream.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {

TEST(FileOutputStreamTest, PiecesOfAnySizeArriveInOrder) {
    test::TempFolder folder;
    const auto path = folder.path() / "out.bin";
    FileOutputStream out;
    out.attach(UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)));
    ASSERT_TRUE(out.isOpen());

    std::string expected;
    char next = 0;
    // Small pieces that fill the buffer, one that overflows it, and one bigger than the buffer.
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{8192}, FileOutputStream::kBufferSize - 100, std::size_t{5000},
          FileOutputStream::kBufferSize * 3 + 7, std::size_t{3}}) {
        std::string piece(size, '\0');
        // The counter runs on from piece to piece, so a lost, swapped or repeated piece breaks the
        // pattern.
        for (char& c : piece) {
            c = next++;
        }
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        ASSERT_TRUE(out.good());
        expected += piece;
    }
    out.put('!');
    expected += '!';
    EXPECT_EQ(out.close(), 0);
    EXPECT_FALSE(out.isOpen());
    EXPECT_TRUE(test::readFileText(path) == expected);
}

TEST(FileOutputStreamTest, WriteFailureIsReportedWithItsErrorNumber) {
    FileOutputStream out;
    out.attach(UniqueFd(::open("/dev/full", O_WRONLY | O_CLOEXEC)));
    ASSERT_TRUE(out.isOpen());
    // One byte more than the buffer holds forces a write to the device inside write(), so the
    // failure shows before close().
    const std::string piece(FileOutputStream::kBufferSize + 1, 'x');
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(out.close(), ENOSPC);

    // A new file starts with a clean state.
    test::TempFolder folder;
    out.attach(UniqueFd(::open((folder.path() / "f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)));
    EXPECT_TRUE(out.good());
    out << "ok";
    EXPECT_EQ(out.close(), 0);
    EXPECT_EQ(test::readFileText(folder.path() / "f"), "ok");
}

TEST(FileOutputStreamTest, FailureAtTheFinalFlushIsNotLost) {
    FileOutputStream out;
    out.attach(UniqueFd(::open("/dev/full", O_WRONLY | O_CLOEXEC)));
    // The text stays in the buffer, so only the flush inside close() meets the error.
    out << "fits in the buffer";
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.close(), ENOSPC);
}

}  // namespace
}  // namespace qm
