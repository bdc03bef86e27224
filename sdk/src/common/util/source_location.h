// Where in the code something was made: the file, function, line and column that the compiler
// records for a call site. Errors carry one so their texts can say which code failed.
#pragma once

#include <cstdint>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace qm {

struct SourceLocation {
    // Both texts have static lifetime (they come from the compiler or from string literals).
    char const* file = "";
    char const* function = "";
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    constexpr SourceLocation() = default;
    constexpr SourceLocation(char const* fileName, char const* functionName, std::uint32_t lineNumber,
                             std::uint32_t columnNumber = 0) noexcept
        : file(fileName), function(functionName), line(lineNumber), column(columnNumber) {}

#if defined(__cpp_lib_source_location)
    // Implicit on purpose: a parameter `SourceLocation where = std::source_location::current()`
    // records the caller's place without a macro.
    constexpr SourceLocation(
        std::source_location const& where) noexcept  // NOLINT(google-explicit-constructor)
        : file(where.file_name()),
          function(where.function_name()),
          line(static_cast<std::uint32_t>(where.line())),
          column(static_cast<std::uint32_t>(where.column())) {}
#endif
};

}  // namespace qm

// The caller's place as a default argument: `SourceLocation where = QM_CALLER_LOCATION()`. The
// compiler's built-ins where the library has no std::source_location (Debian's clang).
#if defined(__cpp_lib_source_location)
#define QM_CALLER_LOCATION() ::qm::SourceLocation(std::source_location::current())
#else
#define QM_CALLER_LOCATION() \
    ::qm::SourceLocation(__builtin_FILE(), __builtin_FUNCTION(), __builtin_LINE(), __builtin_COLUMN())
#endif
