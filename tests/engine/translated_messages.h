// TranslatedMessages: while it lives, the calling thread's system messages (strerror and the texts
// built from it) come in German, from a locale compiled for the test into a folder of its own (LOCPATH)
// and the system's installed translation. ok() is false, with the reason, where no translation or
// locale compiler is installed; tests then skip visibly.
#pragma once

#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace qm::test {

class TranslatedMessages {
  public:
    TranslatedMessages() {
        if (!boost::filesystem::exists("/usr/share/locale/de/LC_MESSAGES/libc.mo")) {
            reason_ = "no German translation of the system's messages is installed";
            return;
        }
        const std::string compiled = (folder_.path() / "de_DE.UTF-8").string();
        const char* const arguments[] = {"localedef",      "-i",   "de_DE", "-f", "UTF-8",
                                         compiled.c_str(), nullptr};
        pid_t child = 0;
        int status = 0;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): posix_spawnp does not write them
        if (::posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char**>(arguments), environ) !=
                0 ||
            ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            reason_ = "localedef could not compile de_DE.UTF-8";
            return;
        }
        // glibc looks for locales in LOCPATH when it makes one.
        locPath_.emplace("LOCPATH", folder_.path().string());
        german_ = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "de_DE.UTF-8", nullptr);
        if (german_ == nullptr) {
            reason_ = "the compiled de_DE.UTF-8 locale does not load";
            return;
        }
        previous_ = ::uselocale(german_);
    }
    TranslatedMessages(const TranslatedMessages&) = delete;
    TranslatedMessages& operator=(const TranslatedMessages&) = delete;
    ~TranslatedMessages() {
        if (german_ != nullptr) {
            ::uselocale(previous_);
            ::freelocale(german_);
        }
    }

    bool ok() const { return german_ != nullptr; }
    const std::string& reason() const { return reason_; }

  private:
    TempFolder folder_{"qm-locale-"};
    std::optional<ScopedEnvironment> locPath_;
    locale_t german_ = nullptr;
    locale_t previous_ = nullptr;
    std::string reason_;
};

}  // namespace qm::test
