/*
 * Builds the display settings dialog in code with fixed geometry, and wires each control to a
 * handler that writes straight into the owning TForm1's members. On each show, FormShow copies
 * those members back into the controls. Check boxes and radio buttons fire on changes made by
 * code, so their handlers rerun then; combo boxes fire only on a user's choice. Each swatch keeps
 * its colour both in a style sheet and in a dynamic property that SwatchColor reads. Stay-on-top
 * is only compared and flagged in done, for the main window to act on.
 */
#include "dialogs/display_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "common/center_on_form.h"
#include "displays/freq_readout.h"
#include "mainwindow/main_window.h"
#include "mainwindow/settings_file.h"

namespace {

// Client size in pixels. setFixedSize keeps the dialog from being resized, so the absolute
// geometry of every control holds.
constexpr int kClientWidth = 545;
constexpr int kClientHeight = 218;
// A dynamic property on each swatch holds its colour as an unsigned number, so SwatchColor can
// read it back without parsing the style sheet.
constexpr const char* kColorProperty = "swatchColor";

// Items go in the given order, so a list's index is the number stored in the main window's member;
// for example, ComboBox3's "x2" at index 2 gives SpecOldNum 2.
QComboBox* MakeList(QWidget* parent, std::initializer_list<const char*> items, int x, int y,
                    int width) {
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    for (const char* t : items)
        box->addItem(t);
    box->setGeometry(x, y, width, 22);
    return box;
}

QLabel* MakeLabel(const char* text, QWidget* parent, int x, int y, int width) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, width, 20);
    return label;
}

QCheckBox* MakeCheck(const char* text, QWidget* parent, int x, int y, int width) {
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(x, y, width, 20);
    return box;
}

QPushButton* MakeSwatch(QWidget* parent, int x, int y) {
    auto* panel = new QPushButton(parent);
    panel->setFlat(true);
    panel->setGeometry(x, y, 28, 20);
    panel->setCursor(Qt::PointingHandCursor);
    return panel;
}

// Sets the property and the style sheet together, so the colour SwatchColor reports is the one
// drawn.
void PaintSwatch(QPushButton* panel, TColor colour) {
    panel->setProperty(kColorProperty, static_cast<unsigned>(colour));
    panel->setStyleSheet(QStringLiteral("background-color: %1; border: 1px inset gray;")
                             .arg(ToQColor(colour).name()));
}

} // namespace

// Entries follow ComboBox4's item order, and ApplyColorPreset reads each text through HexToColor.
const std::array<TColorPreset, kColorPresets> kColorPresetTable = {{
    {"FFFFFF", "404040", "808080", "000000"}, // Default
    {"00FFFF", "004040", "008080", "000000"},
    {"00FF00", "004000", "008000", "000000"},
    {"0000FF", "000040", "000080", "000000"},
    {"FFFF00", "404000", "808000", "000000"},
    {"FF00FF", "400040", "800080", "000000"},
    {"FFF4E6", "9B5900", "000000", "000000"},
    {"000000", "01BAE9", "01BAE9", "02CBFD"},
    {"000000", "EFEFEF", "C0C0C0", "FFFFFF"},
}};

const TColorPreset& ColorPresetOf(int index) {
    // Index 0 and anything out of range map to entry 0, so -1 (a list with no current item) and 9
    // both give Default rather than reading past the table.
    if (index < 1 || index >= kColorPresets)
        index = 0;
    return kColorPresetTable[static_cast<std::size_t>(index)];
}

std::optional<TColor> TQtColorChooser::ChooseColor(TColor start, QWidget* parent) {
    // getColor returns an invalid colour when the user cancels; that becomes nullopt, so callers
    // keep the old colour.
    const QColor c = QColorDialog::getColor(ToQColor(start), parent);
    if (!c.isValid())
        return std::nullopt;
    return FromQColor(c);
}

TForm4::TForm4(TForm1& owner, IColorChooser* chooser)
    : QDialog(&owner), form_(owner), chooser_(chooser ? *chooser : systemChooser_) {
    BuildControls();
}

void TForm4::BuildControls() {
    setWindowTitle("Display settings");
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    GroupBox3 = new QGroupBox("Frequency and filter display", this);
    GroupBox3->setGeometry(8, 4, 200, 206);
    MakeLabel("Preset color", GroupBox3, 10, 22, 80);
    ComboBox4 = MakeList(GroupBox3,
                         {"Default", "Color 1", "Color 2", "Color 3", "Color 4", "Color 5",
                          "Color 6", "Color 7", "Color 8"},
                         92, 22, 96);
    // FormShow never resets this list, so it keeps showing the last preset picked; only a user's
    // choice applies a preset.
    ComboBox4->setCurrentIndex(0);
    const char* swatchTexts[] = {"On color", "Off color", "Fill color", "Back color"};
    QPushButton** swatches[] = {&Panel1, &Panel2, &Panel3, &Panel4};
    // Four label-and-swatch rows 24 pixels apart, at y 52, 76, 100 and 124. The swatches show
    // black until FormShow paints the members' colours.
    for (int i = 0; i < 4; ++i) {
        MakeLabel(swatchTexts[i], GroupBox3, 10, 52 + i * 24, 80);
        *swatches[i] = MakeSwatch(GroupBox3, 92, 52 + i * 24);
        PaintSwatch(*swatches[i], 0x000000);
    }
    CheckBox2 = MakeCheck("Draw off segments", GroupBox3, 10, 152, 180);
    CheckBox6 = MakeCheck("Enable audio meter", GroupBox3, 10, 176, 180);

    GroupBox1 = new QGroupBox("Spectrum display", this);
    GroupBox1->setGeometry(216, 4, 160, 96);
    CheckBox1 = MakeCheck("Fill spectrum", GroupBox1, 10, 22, 140);
    MakeLabel("Draw old spectrum", GroupBox1, 10, 46, 140);
    ComboBox3 = MakeList(GroupBox1, {"Non", "x1", "x2"}, 10, 66, 90);

    GroupBox2 = new QGroupBox("Waterfall display", this);
    GroupBox2->setGeometry(216, 106, 160, 52);
    MakeLabel("Color", GroupBox2, 10, 22, 40);
    ComboBox1 =
        MakeList(GroupBox2, {"Mono", "Blue", "Yellow", "Red", "Green", "Color"}, 54, 22, 96);

    GroupBox4 = new QGroupBox("Tool button", this);
    GroupBox4->setGeometry(216, 158, 160, 52);
    MakeLabel("Color", GroupBox4, 10, 22, 40);
    ComboBox2 = MakeList(GroupBox4, {"Green", "Red", "Blue", "Yellow", "Color"}, 54, 22, 96);

    GroupBox5 = new QGroupBox("Tool bar", this);
    GroupBox5->setGeometry(384, 4, 153, 70);
    CheckBox3 = MakeCheck("Operate bar", GroupBox5, 10, 22, 135);
    CheckBox4 = MakeCheck("Settings bar", GroupBox5, 10, 44, 135);

    GroupBox7 = new QGroupBox("Tool bar position", this);
    GroupBox7->setGeometry(384, 80, 153, 70);
    RadioButton1 = new QRadioButton("Top", GroupBox7);
    RadioButton1->setGeometry(10, 22, 135, 20);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton("Bottom", GroupBox7);
    RadioButton2->setGeometry(10, 44, 135, 20);

    GroupBox6 = new QGroupBox("Window", this);
    GroupBox6->setGeometry(384, 158, 153, 52);
    CheckBox5 = MakeCheck("Show always on top", GroupBox6, 10, 22, 140);

    // Choosers run their handlers on a user's choice only; boxes and radio buttons on every
    // change of state, from code too.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(); });
    connect(ComboBox4, &QComboBox::activated, this, [this] { ComboBox4Change(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
    connect(CheckBox6, &QCheckBox::toggled, this, [this] { CheckBox6Click(); });
    connect(Panel1, &QPushButton::clicked, this, [this] { Panel1Click(); });
    connect(Panel2, &QPushButton::clicked, this, [this] { Panel2Click(); });
    connect(Panel3, &QPushButton::clicked, this, [this] { Panel3Click(); });
    connect(Panel4, &QPushButton::clicked, this, [this] { Panel4Click(); });
    // toggled fires for the button turning off as well as the one turning on. Filtering on on
    // makes each change of position run one handler.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2Click();
    });
}

TColor TForm4::SwatchColor(const QPushButton* panel) {
    // A panel that was never painted has no property, and toUInt of an invalid value gives 0.
    return static_cast<TColor>(panel->property(kColorProperty).toUInt());
}

void TForm4::showEvent(QShowEvent* e) {
    // Runs FormShow on every show, exec included, so the controls match the members each time the
    // dialog opens.
    QDialog::showEvent(e);
    FormShow();
}

void TForm4::FormShow() {
    CenterOnForm(*this, &form_);
    // These setCurrentIndex calls run no handler. The check-box and radio setters do fire when
    // their state changes: they write back the same member value, and for CheckBox2 and the radios
    // they also redraw or rearrange.
    ComboBox1->setCurrentIndex(form_.WFColor);
    CheckBox1->setChecked(form_.FillSpec);
    PaintSwatch(Panel1, form_.OnColor);
    PaintSwatch(Panel2, form_.OffColor);
    PaintSwatch(Panel3, form_.FillColor);
    PaintSwatch(Panel4, form_.BackColor);
    CheckBox2->setChecked(form_.Seg7Back);
    ComboBox2->setCurrentIndex(form_.ButtonColor);
    CheckBox3->setChecked(form_.ToolDisp);
    CheckBox4->setChecked(form_.ToolSet);
    CheckBox5->setChecked(form_.Form1MostTop);
    CheckBox6->setChecked(form_.AudioMeter);
    ComboBox3->setCurrentIndex(form_.SpecOldNum);
    // ToolbarPos true means Bottom and false means Top.
    if (form_.ToolbarPos)
        RadioButton2->setChecked(true);
    else
        RadioButton1->setChecked(true);
}

void TForm4::done(int result) {
    // FormClose runs before the base done hides the dialog, on every close that reaches done.
    FormClose();
    QDialog::done(result);
}

void TForm4::FormClose() {
    // MostTopChanged is raised only when the box differs from the member, so closing without a
    // change leaves the flag alone.
    if (CheckBox5->isChecked() != form_.Form1MostTop) {
        form_.Form1MostTop = CheckBox5->isChecked();
        form_.MostTopChanged = true;
    }
}

void TForm4::Redraw() {
    // When Displays is null the redraw is skipped and only the members change.
    if (form_.Displays)
        RedrawFreqDisplays(*form_.Displays);
}

void TForm4::PickColor(QPushButton* panel, TColor& member) {
    // The member and the swatch change only when a colour is chosen; a cancel keeps both as they
    // were.
    if (const std::optional<TColor> c = chooser_.ChooseColor(member, this)) {
        member = *c;
        PaintSwatch(panel, member);
    }
}

void TForm4::ApplyColorPreset(int index) {
    // All four members are set and painted before a single Redraw, so the displays redraw once
    // with all four new colours.
    const TColorPreset& p = ColorPresetOf(index);
    form_.OnColor = HexToColor(p.OnText, form_.OnColor);
    form_.OffColor = HexToColor(p.OffText, form_.OffColor);
    form_.FillColor = HexToColor(p.FillText, form_.FillColor);
    form_.BackColor = HexToColor(p.BackText, form_.BackColor);
    PaintSwatch(Panel1, form_.OnColor);
    PaintSwatch(Panel2, form_.OffColor);
    PaintSwatch(Panel3, form_.FillColor);
    PaintSwatch(Panel4, form_.BackColor);
    Redraw();
}

void TForm4::ComboBox1Change() {
    form_.WFColor = ComboBox1->currentIndex();
}
void TForm4::CheckBox1Click() {
    form_.FillSpec = CheckBox1->isChecked();
}
void TForm4::ComboBox3Change() {
    form_.SpecOldNum = ComboBox3->currentIndex();
}
void TForm4::CheckBox6Click() {
    form_.AudioMeter = CheckBox6->isChecked();
}

void TForm4::Panel1Click() {
    PickColor(Panel1, form_.OnColor);
    Redraw();
}

void TForm4::Panel2Click() {
    PickColor(Panel2, form_.OffColor);
    Redraw();
}

void TForm4::Panel3Click() {
    PickColor(Panel3, form_.FillColor);
    Redraw();
}

void TForm4::Panel4Click() {
    PickColor(Panel4, form_.BackColor);
    Redraw();
}

void TForm4::CheckBox2Click() {
    // Redrawn at once, so the unlit segments appear or vanish while the dialog is open.
    form_.Seg7Back = CheckBox2->isChecked();
    Redraw();
}

void TForm4::ComboBox4Change() {
    // activated fires even when the same item is picked again, so reselecting a preset reapplies
    // it over colours changed by hand since.
    ApplyColorPreset(ComboBox4->currentIndex());
}

// The tool-bar choices take effect at once: the faces in their colour set, the bars shown,
// hidden or moved.
void TForm4::ComboBox2Change() {
    form_.ButtonColor = ComboBox2->currentIndex();
    form_.RefreshToolButtons();
}
void TForm4::CheckBox3Click() {
    form_.ToolDisp = CheckBox3->isChecked();
    form_.ArrangeToolBars();
}
void TForm4::CheckBox4Click() {
    form_.ToolSet = CheckBox4->isChecked();
    form_.ArrangeToolBars();
}
void TForm4::RadioButton1Click() {
    form_.ToolbarPos = false;
    form_.ArrangeToolBars();
}
void TForm4::RadioButton2Click() {
    form_.ToolbarPos = true;
    form_.ArrangeToolBars();
}
