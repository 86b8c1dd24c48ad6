#pragma once
// The editing grid used by every dialog: a table of texts addressed as (row, column) where
// row 0 is the header row and column 0 the fixed row-number column (unless a grid has no
// fixed column). Each column has an editor kind; check-box cells store "Y" or "N"; pick-list
// cells are plain texts chosen from a list. The cells live in a model and are drawn and
// edited by delegates, so grids of hundreds of rows stay cheap.

#include <QAbstractTableModel>
#include <QLabel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cfq {

enum class TColumn_Kind {
  Read_Only,  // shown, never edited by the user
  Text,       // free text
  Check,      // check box storing "Y" (checked) or "N"
  Pick,       // chosen from the column's pick list; any text may still be stored
};

// The cells of a grid. Grid coordinates include the header row (and the fixed column); the
// Qt indices of the model leave them out.
class TGrid_Model : public QAbstractTableModel {
  Q_OBJECT

 public:
  TGrid_Model(QObject* parent, int col_count, int row_count, int fixed_cols);

  int Row_Count() const { return rows_; }
  int Col_Count() const { return cols_; }
  int Fixed_Cols() const { return fixed_cols_; }
  // Keeps the cells of the rows that stay; new rows are empty. At least the header row.
  void Set_Row_Count(int rows);

  const QString& Cell_Q(int row, int col) const;
  std::string Cell(int row, int col) const;
  void Set_Cell(int row, int col, std::string_view text);
  void Set_Cell_Q(int row, int col, const QString& text);

  TColumn_Kind Kind(int col) const;
  void Set_Kind(int col, TColumn_Kind kind);
  // A check cell shows ticked when this rule holds for its text (by default: exactly "Y").
  void Set_Check_Rule(int col, std::function<bool(const QString&)> rule);
  const QStringList& Pick_List(int col) const;
  void Set_Pick_List(int col, QStringList items);

  bool Is_Hidden(int col) const;
  void Set_Hidden(int col, bool hidden);
  // Position of `col` among the columns shown (the fixed column is position 0).
  int Displayed_Position(int col) const;
  int Visible_Col_Count() const;

  // Entry c - 1 is the header hint of the column shown at position c (c >= 1); in a grid
  // without a fixed column, entry c is the hint of the column shown at position c.
  void Set_Hints(std::vector<std::string> hints);
  QString Header_Hint(int col) const;

  // Changes made while a batch is open are announced once when the outermost batch ends.
  void Begin_Batch() { ++batch_; }
  void End_Batch();

  // Shows only the given data rows (grid rows, ascending); the others keep their cells and
  // their numbers, so a row named in a message is the same row filtered or not. Cleared when
  // the row count changes.
  void Set_Row_Filter(const std::vector<int>& rows);
  void Clear_Row_Filter();
  bool Is_Filtered() const { return filtered_; }
  bool Is_Row_Shown(int row) const;

  // Grid coordinates of a Qt index and back; a row hidden by the filter has no index.
  int Grid_Row(const QModelIndex& index) const;
  int Grid_Col(const QModelIndex& index) const { return index.column() + fixed_cols_; }
  QModelIndex Index_Of(int row, int col) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // A cell changed by the user (typing, picking, ticking); not by Set_Cell.
  void Cell_Edited(int row, int col);

 private:
  bool Valid(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  bool Is_Ticked(int row, int col) const;
  void Changed(int row, int col);

  int cols_;
  int rows_;
  int fixed_cols_;
  int batch_ = 0;
  bool batch_dirty_ = false;
  std::vector<QString> cells_;  // row-major, header row included
  std::vector<TColumn_Kind> kinds_;
  std::vector<QStringList> pick_lists_;
  std::vector<std::function<bool(const QString&)>> check_rules_;
  std::vector<bool> hidden_;
  std::vector<QString> hints_;
  bool filtered_ = false;
  std::vector<int> shown_;        // filtered: the grid row of each Qt row
  std::vector<int> position_of_;  // filtered: the Qt row of each grid row, -1 when hidden
};

// Opens a batch on a model for its lifetime: fill hundreds of cells inside one.
class TGrid_Batch {
 public:
  explicit TGrid_Batch(TGrid_Model& model) : model_(model) { model_.Begin_Batch(); }
  ~TGrid_Batch() { model_.End_Batch(); }
  TGrid_Batch(const TGrid_Batch&) = delete;
  TGrid_Batch& operator=(const TGrid_Batch&) = delete;

 private:
  TGrid_Model& model_;
};

class TEdit_Grid;

// Draws check-box cells centred and toggles them on a click anywhere in the cell or on the
// space bar; opens a drop-down list for pick-list cells and a line editor for text cells.
class TGrid_Delegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TGrid_Delegate(TEdit_Grid* grid);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // True when a cell drawn with `option` cannot show the whole text of `index`.
  bool Text_Cut(const QStyleOptionViewItem& option, const QModelIndex& index) const;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 public:
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  bool eventFilter(QObject* editor, QEvent* event) override;

 private:
  TEdit_Grid* grid_;
};

class TEdit_Grid : public QTableView {
  Q_OBJECT

 public:
  // `col_count` and `row_count` include the header row and the fixed column.
  TEdit_Grid(QWidget* parent, const char* object_name, int col_count, int row_count, int fixed_cols = 1);
  ~TEdit_Grid() override;

  TGrid_Model& Model() { return *model_; }
  const TGrid_Model& Model() const { return *model_; }

  int Row_Count() const { return model_->Row_Count(); }
  int Col_Count() const { return model_->Col_Count(); }
  void Set_Row_Count(int rows) { model_->Set_Row_Count(rows); }
  std::string Cell(int row, int col) const { return model_->Cell(row, col); }
  void Set_Cell(int row, int col, std::string_view text) { model_->Set_Cell(row, col, text); }
  // Writes 1, 2, ... into column 0 of the data rows.
  void Number_Rows();

  void Set_Column_Kind(int col, TColumn_Kind kind) { model_->Set_Kind(col, kind); }
  void Set_Pick_List(int col, QStringList items) { model_->Set_Pick_List(col, std::move(items)); }
  void Set_Column_Hidden(int col, bool hidden);
  bool Is_Column_Hidden(int col) const { return model_->Is_Hidden(col); }
  int Visible_Col_Count() const { return model_->Visible_Col_Count(); }
  void Set_Hints(std::vector<std::string> hints) { model_->Set_Hints(std::move(hints)); }
  void Set_Col_Width(int col, int width);
  int Col_Width(int col) const;

  // Clicking selects whole rows instead of cells.
  void Set_Row_Select(bool whole_rows);

  // The current cell in grid coordinates; row 1 / the first data column when none is set.
  int Row() const;
  int Col() const;
  void Set_Current(int row, int col);
  // Makes `row` current (keeping the current column) and selects the whole row; a click on
  // a row number does this.
  void Select_Row(int row);

  // Fits the width of `col` to its widest text, header included.
  void Fit_Column(int col);
  // Where a cell too narrow for its text cuts it (the end by default); the whole text is
  // then shown as the cell's tool tip.
  void Set_Column_Elide(int col, Qt::TextElideMode mode);
  Qt::TextElideMode Column_Elide(int col) const;
  // True when the text of a shown cell is wider than the cell shows it.
  bool Is_Cell_Cut(int row, int col) const;
  // Widens every column whose header text does not fit (texts change with the language).
  void Fit_Headers();

  // Called with the pressed key (a Qt key code) before the grid handles it, also while a
  // cell is being edited; setting the key to 0 consumes it.
  using TKey_Hook = std::function<void(int& key)>;
  void Set_Key_Hook(TKey_Hook hook) { key_hook_ = std::move(hook); }
  // Runs the key hook; true when it consumed the key.
  bool Run_Key_Hook(int key);

 signals:
  void Cell_Clicked(int row, int col);
  // Also for the header row (row 0) and the fixed column (column 0).
  void Cell_Double_Clicked(int row, int col);
  void Cell_Edited(int row, int col);
  void Check_Changed(int row, int col);
  // Focus entering and leaving the grid (an open cell editor counts as inside).
  void Grid_Entered();
  void Grid_Exited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void updateGeometries() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void On_Focus_Changed(QWidget* old_widget, QWidget* new_widget);
  bool Is_Inside(const QWidget* w) const;

  TGrid_Model* model_;
  TGrid_Delegate* delegate_;
  QLabel* corner_ = nullptr;  // header text of the fixed column
  TKey_Hook key_hook_;
  bool has_focus_ = false;
  std::vector<Qt::TextElideMode> elide_;
  int fixed_width_ = 0;  // width asked for the row-number column, 0 when left to the header
};

}  // namespace cfq
