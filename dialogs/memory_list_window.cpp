#include "dialogs/memory_list_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QValidator>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "common/center_on_form.h"
#include "common/freq_text.h"
#include "displays/freq_readout.h"
#include "displays/passband_display.h"
#include "engine/dsp/dsp_setup.h"
#include "mainwindow/main_window.h"
#include "platform/app/data_folder.h"
#include "radio/radio_commands.h"

namespace {

constexpr int kMinListSide = 100; // pixels: a window read from the settings stays this large

constexpr std::array<const char*, kMemorySlots> kColumnTitles = {
    "Name",   "Frequency", "Mode",    "I/Q Freq", "IF FIL", "IF BW",
    "AF FIL", "AF Low",    "AF High", "AGC",      "Step"};

// Field slots of a memory.
constexpr int kFreqSlot = 1, kModeSlot = 2, kOffsetSlot = 3, kIfFilSlot = 4, kIfBwSlot = 5,
              kAfFilSlot = 6, kAfLowSlot = 7, kAfHighSlot = 8, kAgcSlot = 9, kStepSlot = 10;

// What a recall accepts of the stored options; others keep the receiver's value.
constexpr int kRecallIfBwMin = 1, kRecallIfBwMax = 200; // 100 Hz units
constexpr int kRecallAfMin = 1, kRecallAfMax = 100;     // 100 Hz units
constexpr int kAfLowStart = 3, kAfHighStart = 60;

int ByteCompare(const std::string& a, const std::string& b) {
    // As NUL-terminated strings: a text ends at its first NUL.
    return std::strcmp(a.c_str(), b.c_str());
}

// The name editor takes only what the file can keep: a key that would add a comma, a control
// character or a byte beyond the limit is refused with a beep, and the editor stays open with
// the text typed so far. A text that arrives whole (a name loaded longer than the limit) is
// mended when the edit ends.
class TMemoryNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return MemoryNameAllowed(input.toStdString()) ? Acceptable : Invalid;
    }
    void fixup(QString& input) const override {
        input = QString::fromStdString(MemoryNameFixed(input.toStdString()));
    }
};

class TMemoryNameDelegate : public QStyledItemDelegate {
public:
    TMemoryNameDelegate(INotifier*& notify, QObject* parent)
        : QStyledItemDelegate(parent), notify_(notify) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setValidator(new TMemoryNameValidator(line));
            connect(line, &QLineEdit::inputRejected, line, [this] {
                if (notify_)
                    notify_->Beep();
            });
        }
        return editor;
    }

private:
    INotifier*& notify_;
};

} // namespace

bool MemoryNameAllowed(std::string_view name) {
    if (name.size() > kMemoryNameLimit)
        return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return ch == ',' || u < 0x20 || u == 0x7F;
    });
}

std::string MemoryNameFixed(std::string_view name) {
    std::string out;
    out.reserve(std::min(name.size(), kMemoryNameLimit));
    for (std::size_t i = 0; i < name.size();) {
        // One character: a lead byte and its continuation bytes.
        std::size_t end = i + 1;
        while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            ++end;
        if (out.size() + (end - i) > kMemoryNameLimit)
            break;
        const auto u = static_cast<unsigned char>(name[i]);
        if (name[i] == ',' || u < 0x20 || u == 0x7F)
            out += ' ';
        else
            out.append(name.substr(i, end - i));
        i = end;
    }
    return out;
}

int CompareMemoryRows(const TMemoryRecord& a, const TMemoryRecord& b, int code) {
    const int column = std::abs(code) - 1;
    if (column < 0 || column >= kMemorySlots)
        return 0;
    const auto slot = static_cast<std::size_t>(column);
    const int r = ByteCompare(a[slot], b[slot]);
    return code > 0 ? r : -r;
}

std::vector<int> SortOrderOf(const TMemoryList& list, int column) {
    std::vector<int> order(list.Rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (list.Rows.size() < 2 || column < 0 || column >= kMemorySlots)
        return order;
    const auto slot = static_cast<std::size_t>(column);
    const bool descending = ByteCompare(list.Rows.front()[slot], list.Rows.back()[slot]) <= 0;
    const int code = descending ? -(column + 1) : column + 1;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareMemoryRows(list.Rows[static_cast<std::size_t>(a)],
                                 list.Rows[static_cast<std::size_t>(b)], code) < 0;
    });
    return order;
}

// ---- the table model ----

int TMemoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(List.Rows.size());
}

int TMemoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kMemorySlots;
}

QVariant TMemoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kMemorySlots)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return QString::fromStdString(
        List.Rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())]);
}

QVariant TMemoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kMemorySlots)
        return {};
    return kColumnTitles[static_cast<std::size_t>(section)];
}

Qt::ItemFlags TMemoryTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TMemoryTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 ||
        index.row() >= rowCount())
        return false;
    const std::string name = value.toString().toStdString();
    if (!MemoryNameAllowed(name))
        return false;
    List.Rows[static_cast<std::size_t>(index.row())][0] = name;
    emit dataChanged(index, index);
    return true;
}

void TMemoryTableModel::AppendRow(const TMemoryRecord& texts) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    List.Rows.push_back(texts);
    endInsertRows();
}

void TMemoryTableModel::SetRow(int row, const TMemoryRecord& texts) {
    List.Rows[static_cast<std::size_t>(row)] = texts;
    emit dataChanged(index(row, 0), index(row, kMemorySlots - 1));
}

void TMemoryTableModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    List.Rows.erase(List.Rows.begin() + row);
    endRemoveRows();
}

void TMemoryTableModel::SortByColumn(int column) {
    const std::vector<int> order = SortOrderOf(List, column);
    emit layoutAboutToBeChanged();
    std::vector<int> placeOf(order.size());
    std::vector<TMemoryRecord> rows;
    rows.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        rows.push_back(std::move(List.Rows[static_cast<std::size_t>(order[i])]));
        placeOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    }
    List.Rows = std::move(rows);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after.push_back(index(placeOf[static_cast<std::size_t>(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// ---- the window ----

TForm8::TForm8(TForm1& owner) : QMainWindow(&owner, Qt::Window), form_(owner) {
    setWindowTitle("Memory list");
    // A list that is there but cannot be read is never written over. In a settings folder that
    // cannot be used nothing is read or written (the main window's box has said so).
    if (!ProgramFolders(kVeskProgram).Problem.empty()) {
        listUnreadable_ = true;
    } else if (std::string reason; !LoadMemoryList(FilePath(), Model.List, reason)) {
        listUnreadable_ = true;
        TForm1::TNestedWait wait(form_);
        form_.Notify->Error(MemoryListUnreadableText(FilePath(), reason));
    }

    ListView1 = new QTableView(this);
    ListView1->setModel(&Model);
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setDefaultSectionSize(20);
    ListView1->horizontalHeader()->setSectionsClickable(true);
    ListView1->horizontalHeader()->setHighlightSections(false);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    setCentralWidget(ListView1);
    ListView1->setItemDelegateForColumn(0, new TMemoryNameDelegate(form_.Notify, ListView1));
    // Widths from the settings file, bounded: a column of width 0 could never be grabbed again.
    ListView1->horizontalHeader()->setMinimumSectionSize(kColumnWidthMin);
    for (int i = 0; i < kMemorySlots; ++i)
        ListView1->horizontalHeader()->resizeSection(
            i, std::clamp(form_.ColumnWidth[static_cast<std::size_t>(i)], kColumnWidthMin,
                          kColumnWidthMax));

    QMenu* edit = menuBar()->addMenu("Edit");
    Add2 = edit->addAction("Add new freq");
    Editname2 = edit->addAction("Edit name");
    Overwrite2 = edit->addAction("Over write");
    Delete2 = edit->addAction("Delete");
    PopupMenu1 = new QMenu(this);
    Editname1 = PopupMenu1->addAction("Edit name");
    Overwrite1 = PopupMenu1->addAction("Over write");
    Delete1 = PopupMenu1->addAction("Delete");
    SetEditItems(false);
    if (listUnreadable_) {
        // Rows added here could never be saved: the edits are not offered at all, and the title
        // says why for the whole run (the box at the start is gone once it is answered).
        Add2->setEnabled(false);
        setWindowTitle(kListNotKeptTitle);
    }

    connect(Add2, &QAction::triggered, this, [this] { AddMemory(); });
    for (QAction* a : {Editname1, Editname2})
        connect(a, &QAction::triggered, this, [this] { EditMemoryName(); });
    for (QAction* a : {Overwrite1, Overwrite2})
        connect(a, &QAction::triggered, this, [this] { OverwriteMemory(); });
    for (QAction* a : {Delete1, Delete2})
        connect(a, &QAction::triggered, this, [this] { DeleteMemory(); });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(p)); });
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1ColumnClick(column); });
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (noRecall_)
                    return;
                if (selected.isEmpty())
                    acceptedRow_ = QPersistentModelIndex(); // the user cleared the selection
                else
                    ListView1SelectItem();
            });
    connect(&Model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                if (from.column() == 0 && to.column() == 0)
                    ListView1Edited();
            });
    ListView1->viewport()->installEventFilter(this);
    FormCreate();
}

TForm8::~TForm8() {
    FormDestroy();
}

std::string TForm8::FilePath() const {
    return MemoryListFile(ProgramFolders(kVeskProgram).Config.string());
}

void TForm8::FormCreate() {
    // The saved rectangle, brought onto the screens (its frame kept on them once it is shown).
    place_ = new TScreenPlace(*this, kMinListSide, kMinListSide);
    place_->Place({form_.ListLeft, form_.ListTop, form_.ListWidth, form_.ListHeight});
    if (form_.ListMaxmum)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm8::FormActivate() {
    // The normal rectangle only: the settings file keeps it while the window is maximised.
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) != 0)
        return;
    // What the settings file keeps: its own rectangle while the user has not moved the window.
    const TWindowRect keep = place_->ToSave();
    form_.ListWidth = keep.Width;
    form_.ListHeight = keep.Height;
    form_.ListTop = keep.Top;
    form_.ListLeft = keep.Left;
}

void TForm8::FormClose() {
    if (!isMaximized() && !isMinimized())
        FormActivate();
    form_.ListMaxmum = isMaximized();
    for (int i = 0; i < kMemorySlots; ++i)
        form_.ColumnWidth[static_cast<std::size_t>(i)] =
            ListView1->horizontalHeader()->sectionSize(i);
}

void TForm8::FormDestroy() {
    // Only a window destroyed without the main window's close still holds an unsaved list; no
    // box can show at this point, so a failure goes to stderr alone.
    if (!listUnreadable_ && !saveDone_)
        SaveMemoryListIfChanged(FilePath(), Model.List);
}

bool TForm8::SaveChangedList() {
    if (listUnreadable_ || saveDone_ || !Model.List.ListModified)
        return true;
    saveDone_ = true;
    const std::string path = FilePath();
    std::string reason;
    if (SaveMemoryList(path, Model.List, reason)) {
        Model.List.ListModified = false;
        return true;
    }
    form_.Notify->Error(MemoryListSaveFailedText(path, reason));
    return false;
}

void TForm8::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept();
}

bool TForm8::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    else if (e->type() == QEvent::Show)
        place_->KeepOnScreen();
    return QMainWindow::event(e);
}

bool TForm8::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ListView1->viewport() && e->type() == QEvent::MouseButtonRelease)
        ListView1MouseUp();
    return QMainWindow::eventFilter(watched, e);
}

void TForm8::SetEditItems(bool enabled) {
    for (QAction* a : {Editname2, Overwrite2, Delete2})
        a->setEnabled(enabled);
}

int TForm8::SelectedRow() const {
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TForm8::SelectRow(int row) {
    ListView1->selectionModel()->select(Model.index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    ListView1->selectionModel()->setCurrentIndex(Model.index(row, 0),
                                                 QItemSelectionModel::NoUpdate);
}

void TForm8::ListView1SelectItem() {
    ApplyMemory();
    // A refused recall has put the selection back, maybe on no row.
    SetEditItems(SelectedRow() >= 0);
}

void TForm8::ListView1MouseUp() {
    SetEditItems(SelectedRow() >= 0);
}

void TForm8::ListView1ColumnClick(int column) {
    SortByColumn(column);
    Model.List.ListModified = true;
}

void TForm8::ListView1Edited() {
    Model.List.ListModified = true;
}

void TForm8::SortByColumn(int column) {
    noRecall_ = true;
    Model.SortByColumn(column);
    noRecall_ = false;
}

void TForm8::ApplyMemory() {
    // A row selected while a recall waits for the link (its waits pump events) is recalled
    // when that recall ends, so the receiver ends on the row the list shows.
    if (recalling_) {
        recallPending_ = true;
        return;
    }
    do {
        recallPending_ = false;
        RecallSelected();
    } while (recallPending_);
}

void TForm8::RestoreAcceptedRow() {
    noRecall_ = true;
    QItemSelectionModel& selection = *ListView1->selectionModel();
    if (acceptedRow_.isValid()) {
        SelectRow(acceptedRow_.row());
    } else {
        selection.clearSelection();
        selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    noRecall_ = false;
}

void TForm8::RecallSelected() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Refused while transmitting and while a raw file records or plays: the selection goes back
    // to the row in force, so the list never shows a memory the receiver does not have.
    if (form_.Transmitting || form_.RawRecFile != nullptr || form_.RawPlayFile != nullptr) {
        RestoreAcceptedRow();
        return;
    }
    // A row that can never be recalled (its dial or offset out of range) stays selectable, so it
    // can be overwritten or deleted.
    acceptedRow_ = QPersistentModelIndex(Model.index(row, 0));
    const TMemoryRecord& texts = Model.List.Rows[static_cast<std::size_t>(row)];
    const TMemoryRecord fields = TextsToFields(texts);
    const int offset = ParseInt(fields[kOffsetSlot]);
    const int freq = ParseFreqText(texts[kFreqSlot]);
    if (offset < -kMemoryOffsetLimit || offset > kMemoryOffsetLimit)
        return;
    recalling_ = true;
    TForm1::TNestedWait wait(form_);

    // The dial goes out once the link is free (bounded), so a busy link cannot drop it.
    WaitComIdle(form_, form_.Link);
    if (!SendDialFreq(form_, form_.Shared, form_.Link, freq - offset)) {
        recalling_ = false;
        return;
    }

    // The row's options; a stored value outside its range keeps the receiver's.
    form_.Mode = ParseInt(fields[kModeSlot]);
    form_.RadioMode = form_.Mode;
    form_.FreqIQ = offset;
    form_.IF_BW = ParseInt(fields[kIfFilSlot]);
    const int userIf = ParseInt(fields[kIfBwSlot]);
    if (userIf >= kRecallIfBwMin && userIf <= kRecallIfBwMax)
        form_.USerIFBW = userIf;
    form_.AF_FIL = ParseInt(fields[kAfFilSlot]);
    int low = ParseInt(fields[kAfLowSlot]);
    int high = ParseInt(fields[kAfHighSlot]);
    if (low < kRecallAfMin || high > kRecallAfMax || low >= high) {
        low = kAfLowStart;
        high = kAfHighStart;
    }
    form_.UserAFL = low;
    form_.UserAFH = high;
    form_.AGC = ParseInt(fields[kAgcSlot]);
    form_.STEP = ParseInt(fields[kStepSlot]);

    // The receiver follows, then the displays, then the radio's mode.
    ApplyIfBandwidth(form_.Dsp);
    ApplyAfFilter(form_.Dsp);
    ApplyAgc(form_.Dsp);
    if (form_.Displays) {
        DrawIfBwDisplay(*form_.Displays);
        DrawAfDisplay(*form_.Displays);
    }
    form_.UpdateModeControls();
    form_.ApplyStep();
    if (form_.Displays) {
        MakeFreqText(*form_.Displays);
        RedrawFreqDisplays(*form_.Displays);
    }
    SendMode(form_, form_.Link);
    recalling_ = false;
}

TMemoryRecord TForm8::CurrentTexts() const {
    TMemoryRecord fields;
    fields[0] = "";
    fields[kFreqSlot] = "0";
    fields[kModeSlot] = std::to_string(form_.Mode);
    fields[kOffsetSlot] = std::to_string(form_.FreqIQ);
    fields[kIfFilSlot] = std::to_string(form_.IF_BW);
    fields[kIfBwSlot] = std::to_string(form_.USerIFBW);
    fields[kAfFilSlot] = std::to_string(form_.AF_FIL);
    fields[kAfLowSlot] = std::to_string(form_.UserAFL);
    fields[kAfHighSlot] = std::to_string(form_.UserAFH);
    fields[kAgcSlot] = std::to_string(form_.AGC);
    fields[kStepSlot] = std::to_string(form_.STEP);
    TMemoryRecord texts = FieldsToTexts(fields);
    texts[kFreqSlot] = FreqToText(form_.OperatingFreq());
    return texts;
}

void TForm8::AddMemory() {
    if (listUnreadable_)
        return;
    Model.AppendRow(CurrentTexts());
    Model.List.ListModified = true;
}

void TForm8::EditMemoryName() {
    const int row = SelectedRow();
    if (row < 0) {
        form_.Notify->Error(kNotSelectedText);
        return;
    }
    ListView1->edit(Model.index(row, 0));
}

void TForm8::OverwriteMemory() {
    const int row = SelectedRow();
    if (row < 0) {
        form_.Notify->Error(kNotSelectedText);
        return;
    }
    if (!form_.Notify->Question(kOverwriteText))
        return;
    TMemoryRecord texts = CurrentTexts();
    texts[0] = Model.List.Rows[static_cast<std::size_t>(row)][0];
    Model.SetRow(row, texts);
    Model.List.ListModified = true;
}

void TForm8::DeleteMemory() {
    const int row = SelectedRow();
    if (row < 0) {
        form_.Notify->Error(kNotSelectedText);
        return;
    }
    if (!form_.Notify->Question(kDeleteText))
        return;
    // No neighbour takes the selection: a row shown selected would be one never recalled,
    // and the next Delete or Over write would act on it.
    noRecall_ = true;
    Model.RemoveRow(row);
    ListView1->selectionModel()->clear();
    noRecall_ = false;
    SetEditItems(false);
    Model.List.ListModified = true;
}
