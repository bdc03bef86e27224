#include "platform/linux/posix/read_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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
    }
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
