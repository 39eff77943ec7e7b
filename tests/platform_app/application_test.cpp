#include "platform/app/application.h"

#include <gtest/gtest.h>

#include <QObject>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"
#include "platform/app/post_message.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/test_application.h"

namespace fs = std::filesystem;

namespace {

struct Window : QObject {
    std::vector<TMessage> got;
    bool throwOnFirst = false;
    bool event(QEvent* e) override {
        if (e->type() != TMessageEvent::Type())
            return QObject::event(e);
        got.push_back(static_cast<TMessageEvent*>(e)->Message);
        if (throwOnFirst && got.size() == 1)
            throw std::runtime_error("Handler failed");
        return true;
    }
};

TEST(PostMessage, MessagesFromAnotherThreadArriveInOrderWithTheirParameters) {
    TestApp();
    Window w;
    std::thread t([&] {
        for (unsigned i = 0; i < 20; ++i)
            PostMessage(&w, WM_USER + 1, i, -static_cast<std::intptr_t>(i));
    });
    t.join();
    ASSERT_TRUE(PumpUntil([&] { return w.got.size() == 20; }));
    for (unsigned i = 0; i < 20; ++i) {
        EXPECT_EQ(w.got[i].Msg, WM_USER + 1);
        EXPECT_EQ(w.got[i].WParam, i);
        EXPECT_EQ(w.got[i].LParam, -static_cast<std::intptr_t>(i));
    }
}

TEST(TApplication, AnExceptionFromAHandlerIsShownAndTheLoopGoesOn) {
    TApplication& app = TestApp();
    TRecordingNotifier rec;
    app.SetNotifier(&rec);
    Window w;
    w.throwOnFirst = true;
    PostMessage(&w, WM_USER);
    PostMessage(&w, WM_USER + 7);
    EXPECT_TRUE(PumpUntil([&] { return w.got.size() == 2; }));
    app.SetNotifier(&DefaultNotifier());
    ASSERT_EQ(rec.Calls.size(), 1u);
    EXPECT_EQ(rec.Calls[0],
              (TRecordingNotifier::Call{TRecordingNotifier::Kind::Error, "Handler failed"}));
    EXPECT_EQ(w.got[1].Msg, WM_USER + 7);
}

TEST(TApplication, KnowsItsExecutable) {
    EXPECT_EQ(TApplication::ExeName().filename(), "test_platform_app");
    EXPECT_TRUE(fs::is_directory(TApplication::ExeDir()));
}

struct DataFolderTest : ::testing::Test {
    fs::path root;
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "rvv-folders-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        fs::create_directories(root / "bin");
        fs::create_directories(root / "home");
    }
    void TearDown() override { fs::remove_all(root); }
};

TEST_F(DataFolderTest, BesideTheProgramOnlyWhenItsSettingsFileIsThere) {
    struct Case {
        const char* name;
        const char* beside; // what lies beside the program ("" nothing)
        bool portable;
    } cases[] = {
        {"nothing beside: the user's folders (the build tree is writable)", "", false},
        {"its own settings file: a portable copy", "rvvesk.ini", true},
        {"a settings file that is a folder still marks it", "rvvesk.ini/", true},
        {"the other program's settings file", "rvlumet.ini", false},
        {"a dangling link by its name still marks it", "rvvesk.ini@", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "bin");
        fs::create_directories(root / "bin");
        const std::string b = c.beside;
        if (b.ends_with('/'))
            fs::create_directories(root / "bin" / b.substr(0, b.size() - 1));
        else if (b.ends_with('@'))
            fs::create_symlink(root / "nowhere.ini", root / "bin" / b.substr(0, b.size() - 1));
        else if (!b.empty())
            std::ofstream(root / "bin" / b) << "[Form]\n";
        const TDataFolders f = ResolveDataFolders(root / "bin", "rvvesk", root / "home");
        EXPECT_EQ(f.Config, c.portable ? root / "bin" : root / "home/.config/rvvesk");
        EXPECT_EQ(f.Data, c.portable ? root / "bin" : root / "home/.local/share/rvvesk");
        EXPECT_EQ(f.Problem, "");
    }
}

// Without a program folder (its path unknown) the working folder never stands in for it, even
// with a settings file there.
TEST_F(DataFolderTest, AnEmptyProgramFolderIsNotTheWorkingFolder) {
    fs::create_directories(root / "work");
    std::ofstream(root / "work" / "rvvesk.ini") << "[Form]\n";
    const fs::path before = fs::current_path();
    fs::current_path(root / "work");
    const TDataFolders f = ResolveDataFolders({}, "rvvesk", root / "home");
    fs::current_path(before);
    EXPECT_EQ(f.Config, root / "home/.config/rvvesk");
    EXPECT_EQ(f.Problem, "");
}

// A settings folder that cannot be used, or a settings file beside the program that cannot even
// be looked for, is no first start and sends the user to no other settings: Problem names the
// folder and the reason, and no user folder is made in its place.
TEST_F(DataFolderTest, AFolderThatCannotBeUsedIsNamedWithTheReason) {
    struct Case {
        const char* name;
        const char* exeDir;  // below root
        const char* home;    // below root; "" none, "~rel" a relative path
        const char* xdg;     // below root, XDG_CONFIG_HOME; "" unset
        const char* aFileAt; // below root, a plain file made first; "" none
        const char* named;   // in Problem
        const char* reason;  // in Problem
    } cases[] = {
        {"the look beside the program fails (a link loop)", "loop", "home", "", "", "rvvesk.ini",
         "Too many levels of symbolic links"},
        {"~/.config/rvvesk is a file", "bin", "home", "", "home/.config/rvvesk",
         "home/.config/rvvesk", "Not a directory"},
        {"XDG_CONFIG_HOME is a file", "bin", "home", "xdg", "xdg", "xdg/rvvesk", "Not a directory"},
        {"no home folder", "bin", "", "", "", "no home folder", "HOME"},
        {"a relative home folder counts as none", "bin", "~rel", "", "", "no home folder", "HOME"},
    };
    fs::create_symlink("loop", root / "loop");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "home");
        fs::remove_all(root / "xdg");
        if (*c.aFileAt != '\0') {
            fs::create_directories((root / c.aFileAt).parent_path());
            std::ofstream(root / c.aFileAt) << "x";
        }
        const std::string home = c.home;
        const fs::path homePath = home.empty() ? fs::path() : home == "~rel" ? "home" : root / home;
        const std::string xdg = *c.xdg != '\0' ? (root / c.xdg).string() : "";
        const TDataFolders f = ResolveDataFolders(root / c.exeDir, "rvvesk", homePath, xdg);
        EXPECT_NE(f.Problem.find(c.named), std::string::npos) << f.Problem;
        EXPECT_NE(f.Problem.find(c.reason), std::string::npos) << f.Problem;
        EXPECT_FALSE(fs::is_directory(root / "home/.config/rvvesk"));
    }
}

// The field case: the settings folder is there but cannot be searched, so the settings file in
// it can neither be read nor be known to be missing. (Root searches every folder: the look is
// made by a child that has become the unprivileged user.)
TEST_F(DataFolderTest, ASettingsFolderThatCannotBeSearchedIsNamed) {
    const fs::path config = root / "home/.config/rvvesk";
    fs::create_directories(config);
    std::ofstream(config / "rvvesk.ini") << "[Set]\nComNoStr=/dev/ttyH6\n";
    for (const fs::path& p : {root, root / "bin", root / "home", root / "home/.config"})
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(config, geteuid() == 0 ? fs::perms::owner_all : fs::perms::none);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        const std::string problem =
            ResolveDataFolders(root / "bin", "rvvesk", root / "home").Problem;
        _exit(write(fds[1], problem.data(), problem.size()) == static_cast<ssize_t>(problem.size())
                  ? 0
                  : 1);
    }
    close(fds[1]);
    std::string problem;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        problem.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    fs::permissions(config, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(problem, config.string() + ": Permission denied");
}

// The settings folder is made at the start (the lock lives there); the recordings' folder only
// when a recording needs it.
TEST_F(DataFolderTest, UserFoldersFollowTheXdgVariablesAndOnlyTheSettingsFolderIsMade) {
    const TDataFolders f = ResolveDataFolders(root / "bin", "rvvesk", root / "home");
    EXPECT_EQ(f.Config, root / "home/.config/rvvesk");
    EXPECT_EQ(f.Data, root / "home/.local/share/rvvesk");
    EXPECT_TRUE(fs::is_directory(f.Config));
    EXPECT_FALSE(fs::exists(root / "home/.local"));

    const TDataFolders x = ResolveDataFolders(root / "bin", "rvlumet", root / "home",
                                              (root / "cfg").string(), (root / "data").string());
    EXPECT_EQ(x.Config, root / "cfg/rvlumet");
    EXPECT_EQ(x.Data, root / "data/rvlumet");
    const TDataFolders r =
        ResolveDataFolders(root / "bin", "rvlumet", root / "home", "relative/cfg", "relative/data");
    EXPECT_EQ(r.Config, root / "home/.config/rvlumet"); // a relative XDG value is ignored
    EXPECT_EQ(r.Data, root / "home/.local/share/rvlumet");
}

// A folder where nothing can be saved is usable only when it holds a settings file: an empty
// one (a read-only mount or home where the folder is already there) is no first start. Made
// read-only in a way that binds for root too; no folder is made for the recordings.
TEST_F(DataFolderTest, AReadOnlyFolderIsUsableOnlyWithASettingsFile) {
    struct Case {
        const char* name;
        const char* readOnly; // below root, made read-only
        const char* exeDir;   // below root
        const char* file;     // below root, a settings file made first; "" none
        const char* unusable; // the folder named in Problem; "" usable
    } cases[] = {
        {"an empty settings folder", "home/.config/rvvesk", "bin", "", "home/.config/rvvesk"},
        {"the settings folder holds only a memory list", "home/.config/rvvesk", "bin",
         "home/.config/rvvesk/MemoryList.txt", "home/.config/rvvesk"},
        {"the settings folder holds its settings file", "home/.config/rvvesk", "bin",
         "home/.config/rvvesk/rvvesk.ini", ""},
        {"a read-only home where the folder must be made", "home", "bin", "",
         "home/.config/rvvesk"},
        {"a portable copy's read-only folder with its settings", "portable", "portable",
         "portable/rvvesk.ini", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "home");
        fs::create_directories(root / "home/.config/rvvesk");
        if (std::string(c.readOnly) == "home")
            fs::remove_all(root / "home/.config");
        fs::create_directories(root / c.exeDir);
        if (*c.file != '\0')
            std::ofstream(root / c.file) << "[Set]\nComNoStr=/dev/ttyH6\n";
        TReadOnlyFolder ro(root / c.readOnly);
        if (!ro.Usable())
            GTEST_SKIP() << ro.WhyNot();
        const std::string problem = ro.RunInChild(
            [&] { return ResolveDataFolders(root / c.exeDir, "rvvesk", root / "home").Problem; });
        if (*c.unusable == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.find((root / c.unusable).string() + ": " + ro.Reason()), 0u)
                << problem;
        }
        EXPECT_FALSE(fs::exists(root / "home/.local"));
    }
}

TEST_F(DataFolderTest, TestsPutTheirOwnFolderInPlace) {
    SetProgramFolders({root / "c", root / "d"});
    EXPECT_EQ(ProgramFolders("rvvesk").Config, root / "c");
    EXPECT_EQ(ProgramFolders("rvvesk").Data, root / "d");
    ClearProgramFolders();
}

} // namespace
