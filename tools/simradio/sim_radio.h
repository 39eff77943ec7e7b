// A simulated radio on a pseudo-terminal. The program under test opens SlavePath() like a real
// port; the simulator reads the master side, echoes every CR-ended command line and answers as
// its script says (by default "OK" for a command it knows, "NG" for one it does not), and keeps
// a model of what the radio was told: dial, mode, RF gain, power, PTT and tuner runs.
//
// Single-threaded: the owner calls Service() from its own loop (a test's event pump, the tool's
// main loop).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// What the radio does with one command line.
struct TSimAction {
    enum Kind {
        Answer,   // echo, then the reply line `text` (after `delay` further services)
        Silence,  // nothing at all: no echo, no reply
        EchoOnly, // the echo, never a reply
        Split,    // echo and reply written in `parts` parts, one part per service
        Bytes,    // `text` as it is, in place of echo and reply (noise, bursts)
    };
    Kind kind = Answer;
    std::string text = "OK";
    int delay = 0; // Answer: services between the echo and the reply
    int parts = 3; // Split

    static TSimAction Reply(std::string t, int afterServices = 0) {
        return {Answer, std::move(t), afterServices, 3};
    }
    static TSimAction Quiet() { return {Silence, "", 0, 3}; }
    static TSimAction Echo() { return {EchoOnly, "", 0, 3}; }
    static TSimAction SplitReply(std::string t, int parts) {
        return {Split, std::move(t), 0, parts};
    }
    static TSimAction Raw(std::string bytes) { return {Bytes, std::move(bytes), 0, 3}; }
};

struct TSimModel {
    int dial = -1;    // Hz; -1 until a dial command was accepted
    std::string mode; // the two-digit mode code last accepted
    int rfGain = -1;  // 0..3
    int power = -1;   // 0..2
    bool ptt = false;
    int tunerRuns = 0;
};

class TSimRadio {
public:
    TSimRadio();
    ~TSimRadio();
    TSimRadio(const TSimRadio&) = delete;
    TSimRadio& operator=(const TSimRadio&) = delete;

    bool Ok() const { return master_ >= 0; }
    const std::string& Error() const { return error_; }
    const std::string& SlavePath() const { return slave_; }

    // The actions for the next command lines, in order; once used up, the default answer.
    void Script(TSimAction action) { script_.push_back(std::move(action)); }

    // Waits up to waitMs for bytes from the program, reads all that came, answers complete
    // lines and writes what is due. Returns the number of command lines handled.
    int Service(int waitMs = 0);

    // Closes the master side, as a radio whose cable was pulled.
    void Hangup();

    const TSimModel& Model() const { return model_; }
    // Every command line received, without its CR; LF bytes are skipped.
    const std::vector<std::string>& Lines() const { return lines_; }
    // Every byte received, as it came.
    const std::string& Received() const { return raw_; }
    // Writes still waiting for a later service.
    bool Pending() const { return !outbox_.empty(); }

private:
    struct Due {
        std::int64_t at; // service count at which to write
        std::string bytes;
    };
    void HandleLine(const std::string& line);
    bool Apply(const std::string& line); // updates the model; false for an unknown command
    void Queue(std::int64_t at, std::string bytes);
    void Flush();

    int master_ = -1;
    std::string slave_;
    std::string error_;
    std::string partial_;
    std::string raw_;
    std::vector<std::string> lines_;
    std::deque<TSimAction> script_;
    std::deque<Due> outbox_;
    std::int64_t services_ = 0;
    TSimModel model_;
};
