#include "platform/app/application.h"

#include <gtest/gtest.h>

#include <QObject>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/app/data_folder.h"
#include "platform/app/notifier.h"
#include "platform/app/post_message.h"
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "bin");
        fs::create_directories(root / "bin");
        const std::string b = c.beside;
        if (b.ends_with('/'))
            fs::create_directories(root / "bin" / b.substr(0, b.size() - 1));
        else if (!b.empty())
            std::ofstream(root / "bin" / b) << "[Form]\n";
        const TDataFolders f = ResolveDataFolders(root / "bin", "rvvesk", root / "home");
        EXPECT_EQ(f.Config, c.portable ? root / "bin" : root / "home/.config/rvvesk");
        EXPECT_EQ(f.Data, c.portable ? root / "bin" : root / "home/.local/share/rvvesk");
    }
}

TEST_F(DataFolderTest, UserFoldersFollowTheXdgVariablesAndAreCreated) {
    const TDataFolders f = ResolveDataFolders(root / "bin", "rvvesk", root / "home");
    EXPECT_EQ(f.Config, root / "home/.config/rvvesk");
    EXPECT_EQ(f.Data, root / "home/.local/share/rvvesk");
    EXPECT_TRUE(fs::is_directory(f.Config));
    EXPECT_TRUE(fs::is_directory(f.Data));

    const TDataFolders x = ResolveDataFolders(root / "bin", "rvlumet", root / "home",
                                              (root / "cfg").string(), (root / "data").string());
    EXPECT_EQ(x.Config, root / "cfg/rvlumet");
    EXPECT_EQ(x.Data, root / "data/rvlumet");
    const TDataFolders r =
        ResolveDataFolders(root / "bin", "rvlumet", root / "home", "relative/cfg", "relative/data");
    EXPECT_EQ(r.Config, root / "home/.config/rvlumet"); // a relative XDG value is ignored
    EXPECT_EQ(r.Data, root / "home/.local/share/rvlumet");
}

TEST_F(DataFolderTest, TestsPutTheirOwnFolderInPlace) {
    SetProgramFolders({root / "c", root / "d"});
    EXPECT_EQ(ProgramFolders("rvvesk").Config, root / "c");
    EXPECT_EQ(ProgramFolders("rvvesk").Data, root / "d");
    ClearProgramFolders();
}

} // namespace
