// What the user must see: the system's warning beep, then a modal message box with a fixed text
// and the program's title. The program shows every such box through one INotifier, so tests can
// record the calls instead of opening boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

class INotifier {
public:
    virtual ~INotifier() = default;
    virtual void Error(const std::string& text) = 0;       // error box with OK
    virtual void Information(const std::string& text) = 0; // information box with OK
    virtual bool Question(const std::string& text) = 0;    // Yes/No; true for Yes
    virtual void Beep();                                   // the warning beep alone
};

// Qt message boxes after QApplication::beep(); modal to the active window.
class TQtNotifier : public INotifier {
public:
    void Error(const std::string& text) override;
    void Information(const std::string& text) override;
    bool Question(const std::string& text) override;
};

// The notifier the program uses unless a test puts another in place.
INotifier& DefaultNotifier();

// Records every call; Question answers `Answer`. `OnShow`, when set, runs inside each call, as
// the modal loop of a real box would run (for example to pump events while it "shows").
class TRecordingNotifier : public INotifier {
public:
    enum class Kind { Error, Information, Question };
    struct Call {
        Kind kind;
        std::string text;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> Calls;
    int Beeps = 0; // warning beeps without a box
    bool Answer = true;
    std::function<void(const Call&)> OnShow;

    void Error(const std::string& text) override { Record(Kind::Error, text); }
    void Information(const std::string& text) override { Record(Kind::Information, text); }
    bool Question(const std::string& text) override {
        Record(Kind::Question, text);
        return Answer;
    }
    void Beep() override { ++Beeps; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& c : Calls)
            out.push_back(c.text);
        return out;
    }

private:
    void Record(Kind k, const std::string& text) {
        Calls.push_back({k, text});
        if (OnShow)
            OnShow(Calls.back());
    }
};
