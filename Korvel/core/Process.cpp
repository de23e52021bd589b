#include "Korvel/core/Process.h"

#include "Korvel/core/Result.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

// After the child has exited, output still arriving (from a grandchild that kept the pipes) is read
// for this long at most, so that a daemonizing tool cannot hold its caller forever.
constexpr auto kDrainAfterExit = std::chrono::milliseconds(500);

std::vector<std::string> childEnvironment(const ProcessOptions& options)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    for (const auto& [name, value] : options.environment) {
        const std::string prefix = name + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.compare(0, prefix.size(), prefix) == 0; });
        if (value)
            env.push_back(prefix + *value);
    }
    return env;
}

// execvp's search, but in the child's PATH and without ever falling back to a shell.
std::string findExecutable(const std::string& name, const std::vector<std::string>& env, int& error)
{
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (const auto& entry : env)
        if (entry.compare(0, 5, "PATH=") == 0)
            path = entry.substr(5);
    error = ENOENT;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string candidate = end > start ? path.substr(start, end - start) : std::string(".");
        candidate.push_back('/');
        candidate.append(name);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            error = EACCES; // remember, but a later folder may still hold a runnable one
        }
        start = end + 1;
    }
    return {};
}

struct Pipe {
    int read = -1;
    int write = -1;
};

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

ProcessResult notStarted(int code)
{
    ProcessResult r;
    r.startErrno = code;
    r.startError = errnoText(code);
    return r;
}

void recordStatus(ProcessResult& r, int status)
{
    if (WIFEXITED(status)) {
        r.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.termSignal = WTERMSIG(status);
    }
}

} // namespace

std::filesystem::path executableFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

ProcessResult runProcess(const std::filesystem::path& executable, const std::vector<std::string>& args,
                         const ProcessOptions& options)
{
    const std::vector<std::string> env = childEnvironment(options);

    std::string program = executable.string();
    if (program.empty())
        return notStarted(ENOENT);
    if (program.find('/') == std::string::npos) {
        int error = 0;
        program = findExecutable(program, env, error);
        if (program.empty())
            return notStarted(error);
    } else if (program.front() != '/' && !options.workingDirectory.empty()) {
        // The child changes folder before exec: a relative path means relative to our folder.
        std::error_code ec;
        program = std::filesystem::absolute(executable, ec).string();
    }

    std::vector<char*> argv;
    std::string argv0 = executable.string();
    argv.push_back(argv0.data());
    std::vector<std::string> argCopies(args);
    for (auto& a : argCopies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopies(env);
    std::vector<char*> envp;
    for (auto& e : envCopies)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Pipe out, err;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return notStarted(errno);
    out = {fds[0], fds[1]};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        int e = errno;
        closeFd(out.read);
        closeFd(out.write);
        return notStarted(e);
    }
    err = {fds[0], fds[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    // Nothing else of ours leaks into the child, whether or not it was opened with O_CLOEXEC.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all); // an ignored SIGPIPE of ours is not the child's
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    // glibc reports a failed exec (ENOENT, EACCES, ENOEXEC, a bad chdir) as posix_spawn's result.
    int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeFd(out.write);
    closeFd(err.write);
    if (spawnError != 0) {
        closeFd(out.read);
        closeFd(err.read);
        return notStarted(spawnError);
    }

    ProcessResult result;
    result.started = true;

    // A descriptor that becomes readable when the child ends, so one poll waits for output and exit.
    // (Called directly: glibc 2.36's <sys/pidfd.h> lacks C++ linkage.)
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto start = Clock::now();
    std::optional<Clock::time_point> exitedAt;
    bool reaped = false;
    char buffer[65536];

    auto reap = [&](int flags) {
        if (reaped)
            return;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, flags);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            recordStatus(result, status);
            reaped = true;
            exitedAt = Clock::now();
            closeFd(pidfd);
        } else if (r < 0) {
            reaped = true; // not ours to wait for (SIGCHLD ignored): nothing more to learn
            exitedAt = Clock::now();
            closeFd(pidfd);
        }
    };

    while (out.read >= 0 || err.read >= 0 || !reaped) {
        // How long poll may sleep: until the timeout, the end of the drain, or a check of the child.
        int wait = -1;
        auto now = Clock::now();
        if (options.timeout && !reaped && !result.timedOut) {
            auto left = start + *options.timeout - now;
            wait = static_cast<int>(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
        }
        if (exitedAt) {
            auto left = *exitedAt + kDrainAfterExit - now;
            int drain = static_cast<int>(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
            wait = wait < 0 ? drain : std::min(wait, drain);
        }
        if (!reaped && pidfd < 0)
            wait = wait < 0 ? 20 : std::min(wait, 20); // no pidfd: look at the child now and then

        pollfd polls[3];
        int n = 0;
        int outIndex = -1, errIndex = -1, pidIndex = -1;
        if (out.read >= 0) {
            outIndex = n;
            polls[n++] = {out.read, POLLIN, 0};
        }
        if (err.read >= 0) {
            errIndex = n;
            polls[n++] = {err.read, POLLIN, 0};
        }
        if (pidfd >= 0) {
            pidIndex = n;
            polls[n++] = {pidfd, POLLIN, 0};
        }
        int ready = ::poll(polls, static_cast<nfds_t>(n), wait);
        if (ready < 0 && errno != EINTR)
            break;

        auto drain = [&](int index, Pipe& pipe, std::string& into) {
            if (index < 0 || ready <= 0 || polls[index].revents == 0)
                return;
            ssize_t got = ::read(pipe.read, buffer, sizeof buffer);
            if (got > 0)
                into.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                closeFd(pipe.read);
        };
        drain(outIndex, out, result.out);
        drain(errIndex, err, result.err);

        if (pidIndex >= 0 && ready > 0 && polls[pidIndex].revents != 0)
            reap(0);
        else if (!reaped && pidfd < 0)
            reap(WNOHANG);

        now = Clock::now();
        if (options.timeout && !reaped && !result.timedOut && now >= start + *options.timeout) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL); // the whole group: what the child started goes too
            ::kill(pid, SIGKILL);
        }
        if (exitedAt && now >= *exitedAt + kDrainAfterExit) {
            closeFd(out.read);
            closeFd(err.read);
        }
    }
    closeFd(out.read);
    closeFd(err.read);
    reap(0);
    closeFd(pidfd);
    return result;
}

} // namespace korvel
