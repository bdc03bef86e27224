#include "platform/linux/posix/read_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/posix/unique_fd.h"

namespace qm {
namespace {

// A pipe holding the given bytes, its writing end closed.
UniqueFd pipeWith(const std::string& content) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);
    EXPECT_EQ(::write(writer.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    return reader;
}

TEST(ReadDescriptor, KeepsAtMostTheCapAndTellsWhetherMoreFollowed) {
    struct Case {
        std::size_t size;
        std::size_t cap;
        int result;
        std::size_t kept;
    };
    const Case cases[] = {
        {0, 10, 0, 0},
        {10, 10, 0, 10},
        {11, 10, EFBIG, 10},
        {0, 0, 0, 0},
        {1, 0, EFBIG, 0},
        {60000, 50000, EFBIG, 50000},
        {60000, 60000, 0, 60000},
    };
    for (const Case& c : cases) {
        std::string content(c.size, '\0');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>('a' + i % 26);
        UniqueFd fd = pipeWith(content);
        std::string bytes = "left over";
        EXPECT_EQ(readDescriptor(fd.get(), c.cap, bytes), c.result) << c.size << "/" << c.cap;
        EXPECT_EQ(bytes, content.substr(0, c.kept)) << c.size << "/" << c.cap;
        // Appended, the cap counts only what is read.
        UniqueFd again = pipeWith(content);
        std::string text = "kept\n";
        EXPECT_EQ(appendDescriptor(again.get(), c.cap, text), c.result) << c.size << "/" << c.cap;
        EXPECT_EQ(text, "kept\n" + content.substr(0, c.kept)) << c.size << "/" << c.cap;
    }
}

// A buffer reserved for what came before, the whole file and a byte more is filled where it lies:
// the read that finds the end does not regrow it, which would copy the file.
TEST(ReadDescriptor, FillsAReservedBufferWithoutMovingIt) {
    const std::string head = "head\n";
    std::string content(300'000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 26);
    UniqueFd fd(::memfd_create("read-descriptor-test", MFD_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
    std::string text = head;
    text.reserve(head.size() + content.size() + 1);
    const char* const buffer = text.data();
    const std::size_t capacity = text.capacity();
    // A cap well above the file, as a reader of a file that may have grown since it was measured has.
    EXPECT_EQ(appendDescriptor(fd.get(), 10 * content.size(), text), 0);
    EXPECT_TRUE(text == head + content);
    EXPECT_EQ(text.data(), buffer);
    EXPECT_EQ(text.capacity(), capacity);
}

TEST(ReadDescriptor, ReportsTheErrorOfAFailedRead) {
    UniqueFd fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    std::string bytes;
    EXPECT_EQ(readDescriptor(fd.get(), 100, bytes), EISDIR);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace qm
