/*
 * Loading a shared library at run time by its bare soname and binding a function from it, checked
 * through the error text as well as the result. The math library, present on the system, stands
 * for success.
 */
#include "platform/linux/shared_library.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qm {
namespace {

// Hands back the load's error message, or an empty string when the load succeeds, so a path that
// was accepted fails the searches for a message below.
std::string failureOf(const char* soname) {
    try {
        SharedLibrary library(soname);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return {};
}

TEST(SharedLibraryTest, PathsAreRefusedAndAMissingLibraryIsNamed) {
    // A path would let whoever controls it choose the code; even one to the real library is refused.
    for (const char* path : {"/lib/x86_64-linux-gnu/libm.so.6", "./libm.so.6", "lib/libm.so.6", ""})
        EXPECT_NE(failureOf(path).find("not a path"), std::string::npos) << path;
    const std::string missing = failureOf("libquillmarsh-absent.so.7");
    EXPECT_NE(missing.find("libquillmarsh-absent.so.7 could not be loaded"), std::string::npos) << missing;
}

TEST(SharedLibraryTest, FunctionsBindByNameAndAMissingOneIsNamed) {
    SharedLibrary math("libm.so.6");
    double (*cosine)(double) = nullptr;
    math.bind(cosine, "cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);

    // Starts null so that the last check can show that a failed bind leaves the pointer as it was.
    double (*absent)(double) = nullptr;
    try {
        math.bind(absent, "quillmarsh_no_such_function");
        FAIL() << "bound a function that does not exist";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "libm.so.6 has no function quillmarsh_no_such_function");
    }
    EXPECT_EQ(absent, nullptr);
}

}  // namespace
}  // namespace qm
