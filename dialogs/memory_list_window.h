// TForm8, "Memory list": a modeless window showing the memory channels as a table of eleven
// columns. Selecting a row recalls it (dial, mode, filters, AGC, step); the Edit menu and the
// pop-up add the receiver's settings as a row, rename, overwrite and delete rows; a column click
// sorts by that column's text. The list is loaded when the window is made and saved, when it
// changed, when the main window closes (a failure said in a box while the program still shows);
// a window destroyed without that close saves it then. A list that is there but cannot be read
// (or a settings folder that cannot be used) is never written: "Add new freq" is disabled and
// the title says that nothing is kept, so no row is added only to be lost at the close.
#pragma once

#include <QAbstractTableModel>
#include <QMainWindow>

#include <string>
#include <string_view>
#include <vector>

#include "dialogs/memory_list_file.h"

class QAction;
class QMenu;
class QTableView;
class TForm1;
class TScreenPlace;

inline constexpr std::size_t kMemoryNameLimit = 200; // bytes of a name the editor accepts
inline constexpr int kColumnWidthMin = 20;           // pixels: a column stays in sight
inline constexpr int kColumnWidthMax = 400;          // pixels: the next columns stay in reach
inline constexpr int kMemoryOffsetLimit = 24000;     // Hz, the I/Q offset a recall accepts
inline constexpr const char* kNotSelectedText = "Edit line is not selected";
inline constexpr const char* kOverwriteText = "Overwrite OK?";
inline constexpr const char* kDeleteText = "Delete OK?";
// The title of a list that is neither read nor written in this run ("Add new freq" disabled).
inline constexpr const char* kListNotKeptTitle =
    "Memory list - not read, no changes kept in this run";

// A name the editor accepts: no comma, no control character, at most kMemoryNameLimit bytes.
bool MemoryNameAllowed(std::string_view name);
// A name the editor accepts made from any text: commas and control characters become blanks,
// and the text ends after the last whole character within kMemoryNameLimit bytes (UTF-8).
std::string MemoryNameFixed(std::string_view name);
// Byte-wise comparison of column |code| - 1 of two rows, negated for a negative code.
int CompareMemoryRows(const TMemoryRecord& a, const TMemoryRecord& b, int code);
// The order of the rows after a click on column c (0 .. 10): old row indexes in their new
// places. Descending when the first row's text is at most the last row's, else ascending; with
// fewer than two rows, the rows as they are.
std::vector<int> SortOrderOf(const TMemoryList& list, int column);

// The memory list as a table: the eleven column texts of each row; the name is editable.
class TMemoryTableModel : public QAbstractTableModel {
public:
    TMemoryList List;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A name the editor refuses leaves the row as it was and gives false.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void AppendRow(const TMemoryRecord& texts);
    void SetRow(int row, const TMemoryRecord& texts);
    void RemoveRow(int row);
    // Sorts by a column; persistent indexes (the selection) follow their rows.
    void SortByColumn(int column);
};

class TForm8 : public QMainWindow {
public:
    // Loads the list from the program's folder, sets the column widths and the geometry.
    explicit TForm8(TForm1& owner);
    ~TForm8() override; // FormDestroy: saves the list when it changed and was not saved yet

    // Writes the list when it changed, once: a later call and FormDestroy do nothing more. A
    // failure shows the warning beep and MemoryListSaveFailedText (the old file stays). True
    // when nothing needed writing or the list was written.
    bool SaveChangedList();

    TMemoryTableModel Model;
    QTableView* ListView1;
    QMenu* PopupMenu1;
    QAction* Add2;
    QAction* Editname2;
    QAction* Overwrite2;
    QAction* Delete2;
    QAction* Editname1;
    QAction* Overwrite1;
    QAction* Delete1;

    // The selected row, -1 for none.
    int SelectedRow() const;
    void SelectRow(int row); // as the user's selection does (recall included)

    // Events and handlers.
    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void ListView1SelectItem();
    void ListView1MouseUp();
    void ListView1ColumnClick(int column);
    void ListView1Edited();
    void ApplyMemory();
    void AddMemory();
    void EditMemoryName();
    void OverwriteMemory();
    void DeleteMemory();
    void SortByColumn(int column);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SetEditItems(bool enabled);
    TMemoryRecord CurrentTexts() const; // the receiver's settings as column texts
    std::string FilePath() const;

    void RecallSelected(); // ApplyMemory's one recall
    // Puts the selection back on acceptedRow_, or on no row, without a recall.
    void RestoreAcceptedRow();

    TForm1& form_;
    bool recalling_ = false;        // ApplyMemory is running (it pumps events)
    bool recallPending_ = false;    // a row was selected meanwhile: recalled when the run ends
    bool noRecall_ = false;         // a sort, a delete or a refusal moves the selection
    bool listUnreadable_ = false;   // the file is there but could not be read: never saved over
    bool saveDone_ = false;         // the close has written the list, or said why it could not
    TScreenPlace* place_ = nullptr; // the saved rectangle kept on the screens
    // The row whose selection was last taken: recalled, or one whose values no recall takes
    // (kept selectable so it can be overwritten or deleted). Invalid when there is none or the
    // user cleared the selection. A refused recall puts the selection back here.
    QPersistentModelIndex acceptedRow_;
};
