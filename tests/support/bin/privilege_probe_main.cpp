// privilege_probe REPORT EXIT_CODE [ARG...]: writes who it runs as into REPORT and exits with
// EXIT_CODE. The report holds the lines "uid=", "euid=", then "env=" + each environment entry and
// "arg=" + each ARG, in order. Tests launch it to see how a program was started.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    std::FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr)
        return 3;
    std::fprintf(report, "uid=%u\neuid=%u\n", static_cast<unsigned>(::getuid()),
                 static_cast<unsigned>(::geteuid()));
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        std::fprintf(report, "env=%s\n", *entry);
    for (int i = 3; i < argc; ++i)
        std::fprintf(report, "arg=%s\n", argv[i]);
    std::fclose(report);
    return std::atoi(argv[2]);
}
