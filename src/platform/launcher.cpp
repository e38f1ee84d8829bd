#include "platform/launcher.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sorvek {

namespace {

// The executable file `name` stands for: itself when it holds a slash, else the first match in PATH.
std::string find_program(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = dirs.find(':');
        const auto dir = dirs.substr(0, colon);
        const auto candidate = std::filesystem::path(dir.empty() ? std::string_view(".") : dir) / name;
        std::error_code error;
        if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate, error)) {
            return candidate.string();
        }
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

bool read_all(int fd, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Status start_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return fail("no program given");
    const std::string program = find_program(argv[0]);
    if (program.empty()) return fail("program not found: " + argv[0]);

    // Everything the children need is built before fork: after it only async-signal-safe calls.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int report[2];  // the grandchild writes errno here when exec fails; closed on exec otherwise
    if (pipe2(report, O_CLOEXEC) != 0) return fail("pipe failed");
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return fail("fork failed");
    }
    if (child == 0) {
        // The middle process starts the program in a new session and leaves at once, so the
        // program is adopted by init and never becomes our zombie.
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO) close(null);
        }
        // Our own descriptors (the database file among them) do not pass to the handler.
        close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
        execv(program.c_str(), args.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_error = 0;
    std::size_t got = 0;
    read_all(report[0], &exec_error, sizeof exec_error, got);
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("could not start " + argv[0]);
    if (got == sizeof exec_error) return fail("could not execute " + argv[0] + ": " + std::strerror(exec_error));
    return {};
}

Status ProgramLauncher::open(const std::string& target) { return start_detached({program_, target}); }

}  // namespace sorvek
