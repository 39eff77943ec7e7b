#include "platform/app/sound_mixer.h"

#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

QString FindProgram(const TMixerProgram& p) {
    return QStandardPaths::findExecutable(QString::fromStdString(p.Program));
}

// Starts args[0] with args as its arguments, detached: a child of its own session that this
// process never waits for (an intermediate child ends at once and is reaped here). The program
// ignores SIGPIPE and SIGXFSZ for its own writes; ignored signals survive exec, and a program
// started with them ignored would run on against a closed pipe or past a file-size limit, so
// both go back to their defaults in the child, with no signal blocked. True once the program
// runs; false when it could not be started. Between fork and exec only async-signal-safe calls.
bool StartDetached(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2]; // the exec's errno, or nothing once the exec closed it
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t middle = fork();
    if (middle == 0) {
        const pid_t program = fork();
        if (program == 0) {
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            sigaction(SIGPIPE, &byDefault, nullptr);
            sigaction(SIGXFSZ, &byDefault, nullptr);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setsid();
            execv(argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t n = write(report[1], &error, sizeof error);
            _exit(127);
        }
        _exit(program > 0 ? 0 : 1);
    }
    close(report[1]);
    bool started = false;
    if (middle > 0) {
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        int error = 0;
        ssize_t got;
        do
            got = read(report[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
        // A program never made (the middle child's fork failed) leaves the pipe empty too; the
        // middle child's end tells that apart.
        started = got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(report[0]);
    return started;
}

} // namespace

const std::vector<TMixerProgram>& MixerPrograms() {
    static const std::vector<TMixerProgram> programs = {
        {"pavucontrol", {"--tab=4"}},
        {"pwvucontrol", {}},
        {"gnome-control-center", {"sound"}},
        {"qasmixer", {}},
    };
    return programs;
}

bool SoundMixerFound(const std::vector<TMixerProgram>& programs) {
    for (const TMixerProgram& p : programs)
        if (!FindProgram(p).isEmpty())
            return true;
    return false;
}

bool StartSoundMixer(const std::vector<TMixerProgram>& programs) {
    for (const TMixerProgram& p : programs) {
        const QString path = FindProgram(p);
        if (path.isEmpty())
            continue;
        std::vector<std::string> args{path.toStdString()};
        args.insert(args.end(), p.Args.begin(), p.Args.end());
        return StartDetached(args);
    }
    return false;
}
