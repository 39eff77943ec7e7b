// Mounts that one child process alone sees: the child gets a mount namespace of its own (private,
// so nothing reaches the machine's mounts) and mounts there, then does its work. Root can do
// this; where it cannot (no right to mount), the tests that need it skip.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

// In a child: a mount namespace of its own.
inline bool EnterPrivateMounts() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In a child, after EnterPrivateMounts: folder bound read-only on itself (what a read-only mount
// or home is).
inline bool BindReadOnly(const std::filesystem::path& folder) {
    return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// In a child, after EnterPrivateMounts: an empty file system of `bytes` on folder (a small disk
// that fills).
inline bool MountSmallDisk(const std::filesystem::path& folder, std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return mount("rvv-small-disk", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Runs work in a child after enter() and gives back what it returned; "child failed" when enter
// failed or the child could not run or ended otherwise.
inline std::string RunInChild(const std::function<bool()>& enter,
                              const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0)
        return "child failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!enter())
            _exit(2);
        const std::string out = work();
        const bool sent = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "child failed";
    return out;
}
