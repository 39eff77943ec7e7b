// The main window's layout: the widget tree from its table, the status bar, the lamp, the
// placement at show and the stay-on-top band.
#include "mainwindow/main_window.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "common/center_on_form.h"

namespace {

constexpr int kMinWindowSide = 100;  // pixels: a window read from the settings stays this large
constexpr int kStatusBarHeight = 19; // pixels: the status bar's least height
constexpr int kStatusBarSpacing = 5; // pixels the bar keeps above and below its panels

// Design sizes of the window's images, pixels.
constexpr int kDisplayWidth = 648; // spectrum and waterfall: the display area's width
constexpr int kWaterfallHeight = 280;
constexpr int kMeterWidth = 344; // meter in columns 0..129, readout from 130
constexpr int kSmallDisplayHeight = 30;
constexpr int kPassbandWidth = 120; // IF and AF passband graphics
constexpr int kTrackBarMin = -150;
constexpr int kTrackBarMax = 150;

constexpr int kComPanelMinWidth = 60;    // pixels: the port panel's least width
constexpr int kDevicePanelWidth = 200;   // pixels: each device panel's width where there is room
constexpr int kDevicePanelMinWidth = 60; // pixels: what each keeps for a recording's text
constexpr int kStatusBarGaps = 36;       // pixels: the bar's margins and the gaps between panels

// The width a framed label needs for its whole text: the text's advance and ink, the frame on
// both sides, the label's margins and the indent a framed label keeps before its text (a letter
// x wide at most), and one pixel for the rounding of a fractional scale.
int TextExtras(const QLabel& l) {
    const QFontMetrics fm = l.fontMetrics();
    const int indent = l.indent() >= 0 ? l.indent() : fm.horizontalAdvance(QLatin1Char('x'));
    return indent + 2 * l.margin() + 2 * l.frameWidth() + 1;
}
int WholeTextWidth(const QLabel& l) {
    const QFontMetrics fm = l.fontMetrics();
    const int text =
        std::max(fm.horizontalAdvance(l.text()), fm.boundingRect(l.text()).right() + 1);
    return text + TextExtras(l);
}

// A device panel's text shortened in the middle to the panel's width, so its start (the
// direction) and its end (the mark of a device that is not open) stay in sight.
void FitDevicePanel(QLabel& l, const QString& whole) {
    const int room = l.minimumWidth() - TextExtras(l);
    l.setText(l.fontMetrics().elidedText(whole, Qt::ElideMiddle, std::max(room, 0)));
}

// The port panel's width: its whole text, 60 pixels at least.
void FitComPanel(QLabel& l) {
    l.setFixedWidth(std::max(kComPanelMinWidth, WholeTextWidth(l)));
}

void SetPanelColour(QWidget* w, TColor c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(c));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The kinds of component the main window is built of.
enum class TPart {
    Column,      // a plain box stacking its children (margins and spacing: Spacing)
    Row,         // a box placing its children side by side, packed to the left
    Panel,       // a sunken black frame holding one image in its middle
    Image,       // TImage of the design size
    SpeedButton, // a push button of the operate bar
    TrackBar,    // a horizontal slider, kTrackBarMin .. kTrackBarMax
    Caption,     // a text label; its text is the row's name
    ToolBar,     // the settings bar
    Splitter,    // the vertical splitter of the display area
    Pane,        // a frame of the splitter holding one image that follows its size
};

// One component: its parent (null: the central widget), its object name, its kind, its design
// size in pixels (0: whatever the layout gives), a sunken frame, the spacing of its layout, a
// share of the parent's spare room, and the member that points to it.
struct TComponent {
    const char* Parent;
    const char* Name;
    TPart Part;
    int Width;
    int Height;
    bool Sunken;
    int Spacing;
    int Stretch;
    void (*Bind)(TForm1&, QWidget*);
};

// Sets the member M of the window to the component just built.
template <auto M> void Bind(TForm1& form, QWidget* w) {
    using TWidget = std::remove_pointer_t<std::remove_reference_t<decltype(form.*M)>>;
    form.*M = static_cast<TWidget*>(w);
}

// Design sizes, pixels.
constexpr int kPanelHeight = 36;      // the operate bar's rows
constexpr int kImagePanelHeight = 32; // a sunken panel around a 30-pixel image
constexpr int kButtonSize = 32;
constexpr int kTrackBarWidth = 120;
constexpr int kSpecDesignHeight = 60; // the spectrum pane before the settings set its height

// The window from top to bottom: the operate bar (meter and readout, passband pictures and lamp;
// then the transmit buttons, the tool buttons and the two track bars), the settings bar, and the
// display area with the spectrum above the splitter and the waterfall below.
constexpr TComponent kComponents[] = {
    {nullptr, "Panel13", TPart::Column, 0, 0, false, 0, 0, Bind<&TForm1::Panel13>},
    {"Panel13", "ToolBar2", TPart::Column, 0, 0, false, 2, 0, Bind<&TForm1::ToolBar2>},
    {"ToolBar2", "Panel10", TPart::Row, 632, kPanelHeight, false, 4, 0, Bind<&TForm1::Panel10>},
    {"Panel10", "Panel6", TPart::Panel, 346, kImagePanelHeight, true, 0, 0, Bind<&TForm1::Panel6>},
    {"Panel6", "Image3", TPart::Image, kMeterWidth, kSmallDisplayHeight, false, 0, 0,
     Bind<&TForm1::Image3>},
    {"Panel10", "Panel7", TPart::Panel, 122, kImagePanelHeight, true, 0, 0, Bind<&TForm1::Panel7>},
    {"Panel7", "Image4", TPart::Image, kPassbandWidth, kSmallDisplayHeight, false, 0, 0,
     Bind<&TForm1::Image4>},
    {"Panel10", "Panel8", TPart::Panel, 122, kImagePanelHeight, true, 0, 0, Bind<&TForm1::Panel8>},
    {"Panel8", "Image5", TPart::Image, kPassbandWidth, kSmallDisplayHeight, false, 0, 0,
     Bind<&TForm1::Image5>},
    {"Panel10", "Panel5", TPart::Panel, 8, 28, true, 0, 0, Bind<&TForm1::Panel5>},
    {"ToolBar2", "OperateRow", TPart::Row, 0, 0, false, 4, 0, nullptr},
    {"OperateRow", "Panel12", TPart::Row, 200, kPanelHeight, false, 2, 0, Bind<&TForm1::Panel12>},
    {"Panel12", "SpeedButton1", TPart::SpeedButton, 100, kButtonSize, false, 0, 0,
     Bind<&TForm1::SpeedButton1>},
    {"Panel12", "SpeedButton2", TPart::SpeedButton, 38, kButtonSize, false, 0, 0,
     Bind<&TForm1::SpeedButton2>},
    {"Panel12", "Panel3", TPart::Panel, 50, 28, true, 0, 0, Bind<&TForm1::Panel3>},
    {"Panel3", "Image6", TPart::Image, 46, 24, false, 0, 0, Bind<&TForm1::Image6>},
    {"OperateRow", "Panel11", TPart::Row, 107, kPanelHeight, false, 2, 0, Bind<&TForm1::Panel11>},
    {"Panel11", "SpeedButton3", TPart::SpeedButton, kButtonSize, kButtonSize, false, 0, 0,
     Bind<&TForm1::SpeedButton3>},
    {"Panel11", "SpeedButton5", TPart::SpeedButton, kButtonSize, kButtonSize, false, 0, 0,
     Bind<&TForm1::SpeedButton5>},
    {"Panel11", "SpeedButton4", TPart::SpeedButton, kButtonSize, kButtonSize, false, 0, 0,
     Bind<&TForm1::SpeedButton4>},
    {"OperateRow", "Panel9", TPart::Row, 313, kPanelHeight, false, 4, 0, Bind<&TForm1::Panel9>},
    {"Panel9", "AF", TPart::Caption, 0, 0, false, 0, 0, nullptr},
    {"Panel9", "TrackBar1", TPart::TrackBar, kTrackBarWidth, kButtonSize, false, 0, 0,
     Bind<&TForm1::TrackBar1>},
    {"Panel9", "SQL", TPart::Caption, 0, 0, false, 0, 0, nullptr},
    {"Panel9", "TrackBar2", TPart::TrackBar, kTrackBarWidth, kButtonSize, false, 0, 0,
     Bind<&TForm1::TrackBar2>},
    {"Panel13", "ToolBar1", TPart::ToolBar, 0, 0, false, 0, 0, Bind<&TForm1::ToolBar1>},
    {"Panel13", "Panel4", TPart::Column, 0, 0, true, 1, 1, Bind<&TForm1::Panel4>},
    {"Panel4", "Splitter1", TPart::Splitter, 0, 0, false, 0, 0, Bind<&TForm1::Splitter1>},
    {"Splitter1", "Panel2", TPart::Pane, kDisplayWidth, kSpecDesignHeight, false, 0, 0,
     Bind<&TForm1::Panel2>},
    {"Panel2", "Image2", TPart::Image, kDisplayWidth, kSpecDesignHeight, false, 0, 0,
     Bind<&TForm1::Image2>},
    {"Splitter1", "Panel1", TPart::Pane, kDisplayWidth, kWaterfallHeight, false, 0, 1,
     Bind<&TForm1::Panel1>},
    {"Panel1", "Image1", TPart::Image, kDisplayWidth, kWaterfallHeight, false, 0, 0,
     Bind<&TForm1::Image1>},
};

// Makes one component with its own layout, size and look; the parent places it. An image in a
// pane follows the pane's size; every other component keeps its design size.
QWidget* MakeComponent(const TComponent& c, QWidget* parent, bool inPane) {
    QWidget* w = nullptr;
    switch (c.Part) {
    case TPart::Column:
    case TPart::Row: {
        auto* box = new QFrame(parent);
        QBoxLayout* layout = c.Part == TPart::Column
                                 ? static_cast<QBoxLayout*>(new QVBoxLayout(box))
                                 : new QHBoxLayout(box);
        // A row of the operate bar keeps 2 pixels above and below its buttons.
        if (c.Part == TPart::Row)
            layout->setContentsMargins(0, c.Height > 0 ? 2 : 0, 0, c.Height > 0 ? 2 : 0);
        else
            layout->setContentsMargins(c.Spacing, c.Spacing, c.Spacing, c.Spacing);
        layout->setSpacing(c.Spacing);
        w = box;
        break;
    }
    case TPart::Panel: {
        auto* panel = new QFrame(parent);
        SetPanelColour(panel, 0x000000);
        w = panel;
        break;
    }
    case TPart::Image:
        w = new TImage(parent, c.Width, c.Height);
        break;
    case TPart::SpeedButton: {
        // No button takes the keyboard focus: Enter ending a typed frequency never clicks one.
        auto* b = new QToolButton(parent);
        b->setFocusPolicy(Qt::NoFocus);
        w = b;
        break;
    }
    case TPart::TrackBar: {
        auto* t = new QSlider(Qt::Horizontal, parent);
        t->setRange(kTrackBarMin, kTrackBarMax);
        t->setValue(0);
        w = t;
        break;
    }
    case TPart::Caption:
        w = new QLabel(c.Name, parent);
        break;
    case TPart::ToolBar: {
        // Its entries come from BuildToolBar1; narrower than its rows, it cuts them off.
        auto* bar = new QFrame(parent);
        bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        w = bar;
        break;
    }
    case TPart::Splitter: {
        auto* split = new QSplitter(Qt::Vertical, parent);
        split->setHandleWidth(6);
        split->setChildrenCollapsible(false);
        w = split;
        break;
    }
    case TPart::Pane: {
        auto* pane = new QFrame(parent);
        pane->resize(c.Width + 2, c.Height + 2);
        (new QVBoxLayout(pane))->setContentsMargins(1, 1, 1, 1);
        w = pane;
        break;
    }
    }
    w->setObjectName(c.Name);
    if (c.Sunken)
        static_cast<QFrame*>(w)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (c.Width > 0 && c.Part != TPart::Pane && !inPane)
        w->setFixedSize(c.Width, c.Height);
    return w;
}

// Puts a component into its parent: into the parent's layout, onto the splitter, or into the
// middle of a panel.
void PlaceComponent(const TComponent& c, QWidget* parent, QWidget* w) {
    if (auto* split = qobject_cast<QSplitter*>(parent)) {
        split->addWidget(w);
        split->setStretchFactor(split->indexOf(w), c.Stretch);
    } else if (auto* box = qobject_cast<QBoxLayout*>(parent->layout())) {
        box->addWidget(w, c.Stretch);
    } else {
        w->move((parent->width() - w->width()) / 2, (parent->height() - w->height()) / 2);
    }
}

// Turns the events the layout follows into the window's handlers: a bar's new size, the
// window's new size or state, and the focus arriving on a track bar.
class TLayoutWatcher final : public QObject {
public:
    explicit TLayoutWatcher(TForm1& form) : form_(form) {}

    bool eventFilter(QObject* obj, QEvent* e) override {
        const bool bar = obj == form_.ToolBar1 || obj == form_.ToolBar2;
        switch (e->type()) {
        case QEvent::Resize:
            if (bar)
                form_.CalcMinHeight();
            else if (obj == &form_)
                form_.FormResize();
            else if (obj == form_.StatusBar1)
                form_.FitStatusPanels();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (bar)
                form_.CalcMinHeight();
            break;
        case QEvent::WindowStateChange:
            if (obj == &form_)
                form_.FormResize();
            break;
        case QEvent::FocusIn:
            if (obj == form_.TrackBar1 || obj == form_.TrackBar2)
                form_.Panel9Enter();
            break;
        default:
            break;
        }
        return false;
    }

private:
    TForm1& form_;
};

} // namespace

void TForm1::BuildComponents() {
    layoutWatcher_ = std::make_unique<TLayoutWatcher>(*this);
    setWindowTitle("RV-Vesk");
    QFont f("Tahoma");
    f.setPixelSize(11);
    setFont(f);

    // The widget tree, parent before child, each child added to its parent's layout.
    std::map<std::string, std::pair<QWidget*, TPart>> built;
    for (const TComponent& c : kComponents) {
        const auto [parent, parentPart] = c.Parent == nullptr
                                              ? std::pair<QWidget*, TPart>{this, TPart::Column}
                                              : built.at(c.Parent);
        QWidget* w = MakeComponent(c, parent, parentPart == TPart::Pane);
        built[c.Name] = {w, c.Part};
        if (c.Parent == nullptr)
            setCentralWidget(w);
        else
            PlaceComponent(c, parent, w);
        if (c.Bind != nullptr)
            c.Bind(*this, w);
    }
    // Rows stay packed to the left.
    for (const auto& [name, entry] : built)
        if (entry.second == TPart::Row)
            static_cast<QBoxLayout*>(entry.first->layout())->addStretch();
    SetPanelColour(Panel5, LampColor);
    // The display area gives up all its room before the window reaches its minimum height;
    // the spectrum pane takes the focus the track bars hand on.
    Panel4->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    Panel2->setFocusPolicy(Qt::ClickFocus);
    for (QWidget* w : {static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(TrackBar2)})
        w->installEventFilter(layoutWatcher_.get());
    BuildMainMenu1();
    BuildToolBar1();
    for (QWidget* w : {ToolBar1, ToolBar2})
        w->installEventFilter(layoutWatcher_.get());
    installEventFilter(layoutWatcher_.get());
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });

    // The status bar: input device, output device, port, recording, clock.
    // The bar is at least 19 pixels high and as high as its font needs, so the descenders
    // (the underscore of a device name) stay whole. The port panel is 60 pixels at least and
    // always as wide as its whole text ("/dev/ttyUSB0" and "/dev/ttyUSB1" must differ, a
    // recording's time shown or not); the recording panel takes what the others leave, and
    // the two device panels (their whole names are in their tool tips) give up width to it
    // where the window is too narrow for its whole text.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);
    const char* texts[kStatusPanels] = {"In :", "Out :", "Com", "", "88:88:88"};
    const int widths[kStatusPanels] = {kDevicePanelWidth, kDevicePanelWidth, kComPanelMinWidth, 0,
                                       80};
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* l = new QLabel(texts[i], StatusBar1);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i == kStatusComPanel)
            FitComPanel(*l);
        else if (widths[i] > 0)
            l->setFixedWidth(widths[i]);
        else
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        StatusBar1->addPermanentWidget(l, widths[i] > 0 ? 0 : 1);
        panels_[static_cast<std::size_t>(i)] = l;
        statusTexts_[static_cast<std::size_t>(i)] = l->text();
    }
    StatusBar1->installEventFilter(layoutWatcher_.get());
    const QLabel* first = panels_.front();
    StatusBar1->setFixedHeight(
        std::max(kStatusBarHeight,
                 first->fontMetrics().height() + 2 * first->frameWidth() + kStatusBarSpacing));

    // One timer for both watches on the link, so an idle window wakes once per period. While
    // the program receives, every block polls the link and puts the timer back by the time the
    // fallback waits for (KeepLinkTimerBack), so it fires only once the blocks stop; then it
    // runs at the block rate again.
    SerialTimer = new QTimer(this);
    SerialTimer->setInterval(kPollPeriodMs);
    connect(SerialTimer, &QTimer::timeout, this, [this] {
        if (SerialTimer->interval() != kPollPeriodMs)
            SerialTimer->start(kPollPeriodMs);
        SerialFallbackTick(*this, Link);
        // Run from the event loop, not inside this timer's tick: its box then pumps events
        // while this timer goes on (the timer would not tick again inside its own tick), so the
        // devices are watched and opened again while the box shows.
        if (Transmitting)
            QTimer::singleShot(0, this, [this] { WatchLinkWhileTransmitting(); });
        WatchSoundDevices(); // the blocks have stopped: a capture device may have failed
        KeepRawPlayGoing();
        RefreshLamp();
    });
    SerialTimer->start();
}

void TForm1::SetStatusText(int panel, const std::string& text, const std::string& tipMore) {
    if (panel < 0 || panel >= kStatusPanels)
        return;
    QLabel* l = panels_[static_cast<std::size_t>(panel)];
    const QString whole = QString::fromStdString(text);
    statusTexts_[static_cast<std::size_t>(panel)] = whole;
    l->setText(whole);
    // A device name may be wider than its panel: the tip holds it whole.
    l->setToolTip(tipMore.empty() ? whole : whole + "\n" + QString::fromStdString(tipMore));
    if (panel == kStatusComPanel)
        FitComPanel(*l);
    FitStatusPanels();
}

void TForm1::ShowDeviceStatus(bool capture, const std::string& name) {
    DeviceStatusNames[capture ? 0 : 1] = name;
    RefreshDeviceStatus(capture);
}

void TForm1::RefreshDeviceStatus(bool capture) {
    const bool open = capture ? WaveIn.IsOpen() : WaveOut.IsOpen();
    const bool lost = capture ? Lost().In : Lost().Out;
    SetStatusText(capture ? kStatusInPanel : kStatusOutPanel,
                  (capture ? kStatusInPrefix : kStatusOutPrefix) +
                      DeviceStatusNames[capture ? 0 : 1] + (open ? "" : kNotOpenMark),
                  lost ? kLostDeviceTip : "");
}

void TForm1::FitStatusPanels() {
    if (StatusBar1 == nullptr || panels_[kStatusFilePanel] == nullptr)
        return;
    const QLabel& file = *panels_[kStatusFilePanel];
    const int need = file.text().isEmpty() ? 0 : WholeTextWidth(file);
    const int room = StatusBar1->width() - panels_[kStatusComPanel]->minimumWidth() -
                     panels_[kStatusClockPanel]->minimumWidth() - kStatusBarGaps - need;
    const int device = std::clamp(room / 2, kDevicePanelMinWidth, kDevicePanelWidth);
    for (int p : {kStatusInPanel, kStatusOutPanel}) {
        QLabel& l = *panels_[static_cast<std::size_t>(p)];
        if (l.minimumWidth() != device)
            l.setFixedWidth(device);
        FitDevicePanel(l, statusTexts_[static_cast<std::size_t>(p)]);
    }
}

std::string TForm1::StatusText(int panel) const {
    if (panel < 0 || panel >= kStatusPanels)
        return {};
    return statusTexts_[static_cast<std::size_t>(panel)].toStdString();
}

std::string TForm1::StatusTip(int panel) const {
    if (panel < 0 || panel >= kStatusPanels)
        return {};
    return panels_[static_cast<std::size_t>(panel)]->toolTip().toStdString();
}

void TForm1::SetLampColour(TColor colour) {
    LampColor = colour;
    SetPanelColour(Panel5, colour);
}

void TForm1::PlaceWindow() {
    // Placed before the window exists: the window system then puts the frame's corner at the
    // saved corner, the same corner the close saves (x() and y() of a shown window). A move
    // made once the window exists but before its frame is known would place the client area
    // there instead, and every start and close would creep up by the title bar.
    if (place_ == nullptr)
        place_ = new TScreenPlace(*this, kMinWindowSide, kMinWindowSide);
    place_->Place({MainLeft, MainTop, MainWidth, MainHeight});
}

TWindowRect TForm1::MainRectToSave() const {
    return place_->ToSave();
}

void TForm1::FormShow() {
    // The saved rectangle was applied before the window was created (PlaceWindow); once the
    // frame is known it is brought wholly onto the screens.
    if (MainMaxmum)
        setWindowState(windowState() | Qt::WindowMaximized);
    place_->KeepOnScreen();
    ApplyStayOnTop();
    if (ListShow)
        if (IDialogs* d = Dialogs())
            d->ShowMemoryList();
    LastWindowState = static_cast<int>(windowState());
}

void TForm1::ApplyStayOnTop() {
    // A window that exists changes its band in place, neither recreated nor moved; one not yet
    // created takes the flag with it.
    if (QWindow* handle = windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, Form1MostTop);
        return;
    }
    setWindowFlag(Qt::WindowStaysOnTopHint, Form1MostTop);
}

bool TForm1::StaysOnTop() const {
    if (const QWindow* handle = windowHandle())
        return (handle->flags() & Qt::WindowStaysOnTopHint) != 0;
    return (windowFlags() & Qt::WindowStaysOnTopHint) != 0;
}

void TForm1::ArrangeToolBars() {
    auto* column = static_cast<QBoxLayout*>(Panel13->layout());
    ToolBar1->hide();
    ToolBar2->hide();
    // The operate bar directly above the settings bar, at the top under the menu bar or at the
    // bottom over the status bar; the display area takes the rest.
    for (QWidget* w : {ToolBar2, ToolBar1, static_cast<QWidget*>(Panel4)})
        column->removeWidget(w);
    const std::array<QWidget*, 3> order = ToolbarPos
                                              ? std::array<QWidget*, 3>{Panel4, ToolBar2, ToolBar1}
                                              : std::array<QWidget*, 3>{ToolBar2, ToolBar1, Panel4};
    for (QWidget* w : order)
        column->addWidget(w, w == Panel4 ? 1 : 0);
    ToolBar1->setVisible(ToolSet);
    ToolBar2->setVisible(ToolDisp);
    CalcMinHeight();
}

void TForm1::CalcMinHeight() {
    if (StatusBar1 == nullptr)
        return; // still being built: the bars are arranged once everything exists
    // The bars' heights are their layouts' (rows fixed by their buttons), known before the
    // window is first shown.
    const auto heightOf = [](const QWidget* w) {
        return w->isHidden() ? 0 : w->sizeHint().height();
    };
    MinHeight = heightOf(ToolBar1) + heightOf(ToolBar2) + StatusBar1->height() +
                menuBar()->sizeHint().height();
    WMGetMinMaxInfo();
}

void TForm1::WMGetMinMaxInfo() {
    setMinimumSize(kMinFormWidth, MinHeight);
}

void TForm1::FormResize() {
    const int state = static_cast<int>(windowState());
    if (state == LastWindowState)
        return;
    LastWindowState = state;
    if (ToolbarPos)
        ArrangeToolBars();
}
