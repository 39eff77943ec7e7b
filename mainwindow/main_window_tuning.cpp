// The main window's side of tuning: the step in force, the wheel, the keys typed anywhere in the
// window, and the CW key's mouse events, all turned into calls of the tuning model and of the
// transmit sequence.
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>

#include "mainwindow/main_window.h"

#include "displays/freq_readout.h"

namespace {

// The Qt keys the keyboard entry takes, with their codes on the main keyboard and on the
// numeric pad. Every other key is not handed on: a raw Qt key value could look like a code
// the entry uses.
struct TKeyRow {
    int QtKey;
    int MainCode;
    int PadCode;
};
constexpr std::array<TKeyRow, 16> kKeyTable = {{
    {Qt::Key_0, kKeyDigit0 + 0, kKeyPad0 + 0},
    {Qt::Key_1, kKeyDigit0 + 1, kKeyPad0 + 1},
    {Qt::Key_2, kKeyDigit0 + 2, kKeyPad0 + 2},
    {Qt::Key_3, kKeyDigit0 + 3, kKeyPad0 + 3},
    {Qt::Key_4, kKeyDigit0 + 4, kKeyPad0 + 4},
    {Qt::Key_5, kKeyDigit0 + 5, kKeyPad0 + 5},
    {Qt::Key_6, kKeyDigit0 + 6, kKeyPad0 + 6},
    {Qt::Key_7, kKeyDigit0 + 7, kKeyPad0 + 7},
    {Qt::Key_8, kKeyDigit0 + 8, kKeyPad0 + 8},
    {Qt::Key_9, kKeyDigit0 + 9, kKeyPad0 + 9},
    {Qt::Key_Period, kKeyPoint, kKeyPadPoint},
    {Qt::Key_Comma, kKeyPoint, kKeyPadPoint}, // the decimal key of a comma layout
    {Qt::Key_Escape, kKeyEscape, kKeyEscape},
    {Qt::Key_Backspace, kKeyBackspace, kKeyBackspace},
    {Qt::Key_Return, kKeyEnter, kKeyEnter},
    {Qt::Key_Enter, kKeyEnter, kKeyEnter},
}};

// The key state of a wheel message: the modifiers and mouse buttons held.
unsigned WheelKeyState(const QWheelEvent& e) {
    unsigned state = 0;
    const Qt::KeyboardModifiers mods = e.modifiers();
    const Qt::MouseButtons buttons = e.buttons();
    if (mods & Qt::ControlModifier)
        state |= kWheelControl;
    if (mods & Qt::ShiftModifier)
        state |= kWheelShift;
    if (buttons & Qt::LeftButton)
        state |= kWheelLeftButton;
    if (buttons & Qt::RightButton)
        state |= kWheelRightButton;
    if (buttons & Qt::MiddleButton)
        state |= kWheelMiddleButton;
    if (buttons & Qt::XButton1)
        state |= kWheelExtraButton1;
    if (buttons & Qt::XButton2)
        state |= kWheelExtraButton2;
    return state;
}

// Sees every event of the application first and takes those of its window: keys (looked at,
// never used up, like a key preview), the wheel, and the mouse on the CW key.
class TForm1InputFilter final : public QObject {
public:
    explicit TForm1InputFilter(TForm1& form) : form_(form) {}

    bool eventFilter(QObject* obj, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
            KeyPress(obj, static_cast<QKeyEvent&>(*e));
            return false;
        case QEvent::Wheel:
            return OfForm(obj) && form_.WheelEventOfForm(static_cast<QWheelEvent&>(*e));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: // a fast second press keys like the first
            if (!KeyEnabled(obj))
                return false;
            if (obj == form_.Image6) {
                form_.Image6MouseDown();
                return true;
            }
            if (obj == form_.Panel3) {
                form_.Panel3MouseDown();
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (!KeyEnabled(obj))
                return false;
            if (obj == form_.Image6) {
                form_.Image6MouseUp();
                return true;
            }
            if (obj == form_.Panel3) {
                form_.Panel3MouseUp();
                return true;
            }
            return false;
        case QEvent::UngrabMouse:
            if (obj == form_.Image6 || obj == form_.Panel3)
                form_.Transmit.KeyLost();
            return false;
        case QEvent::WindowDeactivate:
        case QEvent::FocusOut:
            if (obj == &form_)
                form_.Transmit.KeyLost();
            return false;
        default:
            return false;
        }
    }

private:
    // The event is for the CW key while it takes the mouse. This filter sees events before
    // the widgets do, those of a disabled key too: a release there must not end the carrier
    // of a tuner run.
    bool KeyEnabled(QObject* obj) const {
        return (obj == form_.Image6 || obj == form_.Panel3) &&
               static_cast<QWidget*>(obj)->isEnabled();
    }

    bool OfForm(QObject* obj) const {
        auto* w = qobject_cast<QWidget*>(obj);
        return w != nullptr && w->window() == &form_;
    }

    void KeyPress(QObject* obj, QKeyEvent& k) {
        if (!OfForm(obj))
            return;
        auto* w = static_cast<QWidget*>(obj);
        // A key a widget did not use travels on to its parent as the same event: it is one key.
        const bool passedOn = &k == lastKey_ && lastReceiver_ != nullptr &&
                              lastReceiver_->parentWidget() == w && k.timestamp() == lastTimestamp_;
        lastKey_ = &k;
        lastReceiver_ = w;
        lastTimestamp_ = k.timestamp();
        if (!passedOn)
            form_.FormKeyDown(k.key(), (k.modifiers() & Qt::KeypadModifier) != 0);
    }

    TForm1& form_;
    const QKeyEvent* lastKey_ = nullptr;
    QPointer<QWidget> lastReceiver_;
    quint64 lastTimestamp_ = 0;
};

} // namespace

void TForm1::InitTuning() {
    InputFilter = std::make_unique<TForm1InputFilter>(*this);
    QCoreApplication::instance()->installEventFilter(InputFilter.get());
}

void TForm1::ApplyStep() {
    Shared.StepHz = StepHzOf(STEP);
    UpdateStepControls();
}

int TForm1::KeyCodeOf(int qtKey, bool keypad) {
    for (const TKeyRow& row : kKeyTable)
        if (row.QtKey == qtKey)
            return keypad ? row.PadCode : row.MainCode;
    return -1;
}

void TForm1::FormKeyDown(int qtKey, bool keypad) {
    const int code = KeyCodeOf(qtKey, keypad);
    if (code >= 0)
        KeyFreqEntry(Tuning, code);
}

bool TForm1::WheelEventOfForm(QWheelEvent& e) {
    const int delta = e.angleDelta().y();
    if (delta == 0)
        return false; // horizontal scrolling
    const unsigned keyState = WheelKeyState(e);
    if (keyState != 0)
        return false; // a modifier or a button held: not a tuning notch
    const int notches = WheelNotches.Add(delta);
    for (int i = 0; i < std::abs(notches); ++i) {
        const auto notch = static_cast<std::uint16_t>(notches > 0 ? kWheelNotch : -kWheelNotch);
        TMessage msg;
        msg.Msg = WM_MOUSEWHEEL;
        msg.WParam = (static_cast<std::uintptr_t>(notch) << 16) | keyState;
        Dispatch(msg);
    }
    return true;
}

void TForm1::WMMouseWheel(TMessage& msg) {
    const auto keyState = static_cast<unsigned>(msg.WParam & 0xFFFF);
    const auto delta = static_cast<std::int16_t>(static_cast<std::uint16_t>(msg.WParam >> 16));
    WheelMessage(Tuning, keyState, delta);
}

void TForm1::ShowFreq(const std::string& text) {
    ReadoutText = text;
    if (Displays)
        DrawFreqText(*Displays, text);
}
