/*
 * Runs one nginx process per object to serve a folder of files over HTTP on the loopback address.
 * The constructor picks a free port; tryStart writes a configuration for it, spawns nginx and
 * polls until that very process answers or has ended. An early end leads to another try with a new
 * port, up to five in all. A successful try stores pid_ and port_, which stop() and url() rely on.
 * The destructor ends and reaps the process before the members, and with them the work folder, are
 * destroyed.
 */
#include "tests/support/static_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tests/support/wait_until.h"

// Handed to posix_spawn, so nginx runs with the environment of the test process.
extern char** environ;

namespace qm::test {

namespace fs = boost::filesystem;

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// A port that was free a moment ago; nginx may still lose it to a parallel test, which start retries.
std::uint16_t pickFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, which lets the kernel choose a free one; getsockname then
    // reads the choice back into address.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // Kept because close may overwrite errno before the error is thrown.
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        throw std::system_error(saved, std::generic_category(), "bind 127.0.0.1:0");
    }
    return ntohs(address.sin_port);
}

// Tells only that something listens on the port, not who; tryStart therefore checks the pid file
// as well.
bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A file that cannot be opened gives an empty string. The polling in tryStart needs this, as it
// looks at the pid file before nginx has written it.
std::string readWhole(const fs::path& path) {
    fs::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// nginx reads its configuration as plain words: refuse paths that would need quoting.
std::string confPath(const fs::path& path) {
    const std::string text = path.string();
    if (text.find_first_of(" \t\n\r;{}\"'$#\\") != std::string::npos) {
        throw std::runtime_error("path not usable in an nginx configuration: " + text);
    }
    return text;
}

}  // namespace

bool StaticHttpServer::available() {
    return ::access(kNginx, X_OK) == 0;
}

std::string StaticHttpServer::unavailableReason() {
    return std::string(kNginx) + " is not installed (Debian package nginx-light, see scripts/packages.txt)";
}

// The default root lies inside workFolder_, so workFolder_ must stay declared before documentRoot_
// in the class.
StaticHttpServer::StaticHttpServer(fs::path documentRoot)
    : documentRoot_(documentRoot.empty() ? workFolder_.path() / "www" : std::move(documentRoot)) {
    fs::create_directories(documentRoot_);

    std::string failure;
    // Only a false result leads to another port; an exception leaves the constructor at once. The
    // destructor does not run then, so tryStart must leave no child behind when it throws.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (tryStart(pickFreePort(), failure)) {
            return;
        }
    }
    throw std::runtime_error("nginx did not start: " + failure);
}

StaticHttpServer::~StaticHttpServer() {
    stop();
}

fs::path StaticHttpServer::writeFile(std::string_view relative, std::string_view content) const {
    const fs::path path = documentRoot_ / std::string(relative);
    fs::create_directories(path.parent_path());
    fs::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // check below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

std::string StaticHttpServer::url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

std::string StaticHttpServer::errorLog() const {
    return readWhole(workFolder_.path() / "error.log");
}

// True means nginx is running and recorded in pid_ and port_. False means it ended by itself, with
// its logs in failure and nothing left to clean up.
bool StaticHttpServer::tryStart(std::uint16_t port, std::string& failure) {
    const std::string work = confPath(workFolder_.path());
    const fs::path conf = workFolder_.path() / "nginx.conf";
    {
        // Single foreground process, so it runs as whoever runs the test and stops with its pid;
        // everything it writes stays in the work folder.
        fs::ofstream out(conf, std::ios::trunc);
        // The stream closes at the end of this block, before nginx is spawned and reads the file.
        out << "daemon off;\n"
               "master_process off;\n"
               "worker_processes 1;\n"
               "pid "
            << work << "/nginx.pid;\n"
            << "error_log " << work << "/error.log info;\n"
            << "events { worker_connections 256; }\n"
               "http {\n"
               "    access_log "
            << work << "/access.log;\n"
            << "    client_body_temp_path " << work << "/tmp_body;\n"
            << "    proxy_temp_path " << work << "/tmp_proxy;\n"
            << "    fastcgi_temp_path " << work << "/tmp_fastcgi;\n"
            << "    uwsgi_temp_path " << work << "/tmp_uwsgi;\n"
            << "    scgi_temp_path " << work << "/tmp_scgi;\n"
            << "    default_type application/octet-stream;\n"
               "    sendfile on;\n"
               "    tcp_nopush on;\n"
               "    server {\n"
               "        listen 127.0.0.1:"
            << port << ";\n"
            << "        server_name localhost;\n"
               "        root "
            << confPath(documentRoot_) << ";\n"
            << "    }\n"
               "}\n";
        if (!out) {
            throw std::runtime_error("cannot write " + conf.string());
        }
    }

    const std::string output = (workFolder_.path() / "nginx.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Opened for appending, so the output of earlier attempts is kept. The dup2 after it must stay
    // second, since it points stderr at the descriptor opened here.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string prefix = work + "/";
    const std::string errorLogPath = work + "/error.log";
    const std::string confText = conf.string();
    // With -e nginx uses this log even before it has read the configuration, so early errors land
    // in the work folder too.
    std::vector<std::string> args = {kNginx, "-p", prefix, "-e", errorLogPath, "-c", confText};
    std::vector<char*> argv;
    for (auto& arg : args) {
        // argv points into the strings of args, so args must not change before the spawn.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, kNginx, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno.
        throw std::system_error(spawned, std::generic_category(), "posix_spawn nginx");
    }

    // Look until it accepts connections or has ended; the timeout only guards against a hang.
    bool ended = false;
    const bool ready = waitUntil(
        [&] {
            int status = 0;
            // With WNOHANG, waitpid gives 0 while nginx runs and its pid once it has ended. The
            // latter also reaps it, so pid must not be signalled or waited for afterwards.
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            // nginx writes its pid file only after it has bound the port, so a server of a parallel
            // test that happens to answer on the same port is never mistaken for this one.
            return ended || (readWhole(workFolder_.path() / "nginx.pid") == std::to_string(pid) + "\n" &&
                             accepts(port));
        },
        std::chrono::seconds(20));
    // The wait also succeeds when nginx has ended, so this case has to be tested before ready.
    if (ended) {
        failure = errorLog() + readWhole(output);
        return false;  // most likely the port was taken meanwhile: the caller tries another
    }
    if (ready) {
        pid_ = pid;
        port_ = port;
        return true;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error("nginx did not accept connections on port " + std::to_string(port) + ": " +
                             errorLog());
}

void StaticHttpServer::stop() {
    // Guards the kill below: a pid of -1 would signal every process the user may signal, and 0 the
    // test's own process group.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    // A signal can interrupt the wait, so it is repeated; returning early could let the work
    // folder be removed while nginx still writes to it.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Makes a second call do nothing.
    pid_ = -1;
}

}  // namespace qm::test
