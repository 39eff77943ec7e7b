// The properties each stream role gives a sound server's ALSA plugin, and the environment they
// pass through.
#include "platform/wave/alsa_wave_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

// key="value" pairs apart by single spaces, as the plugins read them; an empty map when the text
// is not of that form.
std::map<std::string, std::string> Parse(const std::string& text) {
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eq = text.find("=\"", at);
        const std::size_t close = eq == std::string::npos ? eq : text.find('"', eq + 2);
        if (close == std::string::npos || eq == at)
            return {};
        const std::string key = text.substr(at, eq - at);
        if (key.find_first_of(" \"") != std::string::npos)
            return {};
        out[key] = text.substr(eq + 2, close - eq - 2);
        at = close + 1;
        if (at < text.size() && text[at++] != ' ')
            return {};
    }
    return out;
}

TEST(StreamProperties, EachRoleHasANameAndAMediaRoleOfItsOwnUnderItsProgram) {
    struct Case {
        TWaveStreamRole role;
        const char* program;
        const char* nodeName;
        const char* mediaName;
    };
    const Case cases[] = {
        {TWaveStreamRole::IqInput, "RV-Vesk", "rvvesk.iq_input", "I/Q input"},
        {TWaveStreamRole::Speaker, "RV-Vesk", "rvvesk.speaker", "Speaker"},
        {TWaveStreamRole::Microphone, "RV-Vesk", "rvvesk.microphone", "Microphone"},
        {TWaveStreamRole::IqOutput, "RV-Vesk", "rvvesk.iq_output", "I/Q output"},
        {TWaveStreamRole::AnalyserInput, "RV-Lumet", "rvlumet.input", "Input"},
        {TWaveStreamRole::AnalyserMonitor, "RV-Lumet", "rvlumet.monitor", "Monitor"},
    };
    std::set<std::string> nodeNames, mediaRoles, descriptions;
    for (const Case& c : cases) {
        const std::string text = SoundServerStreamProperties(c.role);
        SCOPED_TRACE(text);
        const auto props = Parse(text);
        ASSERT_EQ(props.size(), 5u);
        EXPECT_EQ(props.at("application.name"), c.program);
        EXPECT_EQ(props.at("node.name"), c.nodeName);
        EXPECT_EQ(props.at("media.name"), c.mediaName);
        EXPECT_EQ(props.at("node.description").rfind(c.program, 0), 0u); // names its program
        nodeNames.insert(props.at("node.name"));
        mediaRoles.insert(props.at("media.role"));
        descriptions.insert(props.at("node.description"));
    }
    // The server keys what it remembers by the media role: no two roles may share one.
    EXPECT_EQ(nodeNames.size(), std::size(cases));
    EXPECT_EQ(mediaRoles.size(), std::size(cases));
    EXPECT_EQ(descriptions.size(), std::size(cases));
    EXPECT_EQ(SoundServerStreamProperties(TWaveStreamRole::Unnamed), "");
}

// An open leaves the plugins' variables as the user had them: a value of the user's untouched
// (their properties are what the server gets), an unset one empty, and a plain open sets none.
TEST(StreamProperties, OpensLeaveTheUsersEnvironmentAsItWas) {
    struct Case {
        const char* user; // null: unset
        TWaveStreamRole role;
        const char* after; // null: still unset
    };
    const Case cases[] = {
        {nullptr, TWaveStreamRole::IqOutput, ""},
        {"", TWaveStreamRole::Speaker, ""},
        {"media.role=\"mine\"", TWaveStreamRole::IqOutput, "media.role=\"mine\""},
        {nullptr, TWaveStreamRole::Unnamed, nullptr},
    };
    TAlsaWaveService svc; // on the tests' configuration: the default device is ALSA's null
    for (const char* name : {"PIPEWIRE_ALSA", "PULSE_PROP_OVERRIDE"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + (c.user != nullptr ? c.user : "(unset)"));
            if (c.user != nullptr)
                setenv(name, c.user, 1);
            else
                unsetenv(name);
            HWAVEOUT h = nullptr;
            ASSERT_EQ(svc.waveOutOpenAs(c.role, &h, WAVE_MAPPER, StereoPcm16Format(), nullptr, 0),
                      MMSYSERR_NOERROR);
            EXPECT_EQ(svc.waveOutClose(h), MMSYSERR_NOERROR);
            const char* now = std::getenv(name);
            if (c.after == nullptr)
                EXPECT_EQ(now, nullptr);
            else
                EXPECT_STREQ(now, c.after);
        }
        unsetenv(name);
    }
}

} // namespace
