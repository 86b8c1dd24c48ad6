/*
 * Keeps a grid of strings and shows it in a table view. TGrid_Model stores all cells row-major,
 * row 0 holding column captions and, with one fixed column, column 0 holding row labels; the
 * horizontal header draws row 0 and the vertical header column 0, so unfiltered model row r is
 * grid row r + 1 and model columns skip the fixed column. An optional row filter lists which grid
 * rows appear and in what order. TGrid_Delegate draws and toggles check cells and picks the editor
 * per column kind. TEdit_Grid owns both and re-emits clicks, edits and focus moves in grid
 * coordinates.
 */
#include "ui/qt_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "ui/qt_text.h"

namespace cfq {

// ---------------------------------------------------------------------------------------
// Model

TGrid_Model::TGrid_Model(QObject* parent, int col_count, int row_count, int fixed_cols)
    : QAbstractTableModel(parent),
      cols_(std::max(col_count, 1)),
      rows_(std::max(row_count, 1)),
      fixed_cols_(std::clamp(fixed_cols, 0, 1)),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)),
      kinds_(static_cast<std::size_t>(cols_), TColumn_Kind::Text),
      pick_lists_(static_cast<std::size_t>(cols_)),
      hidden_(static_cast<std::size_t>(cols_), false) {
  // Sizes were raised to at least one and fixed_cols clamped to 0 or 1 above; the fixed column
  // starts read-only.
  if (fixed_cols_ == 1) kinds_[0] = TColumn_Kind::Read_Only;
}

void TGrid_Model::Set_Row_Count(int rows) {
  // At least one row, the caption row. Resizing the flat vector keeps existing cells because rows
  // are stored whole, one after another; any filter is dropped.
  rows = std::max(rows, 1);
  if (rows == rows_) return;
  beginResetModel();
  cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols_));
  rows_ = rows;
  filtered_ = false;
  shown_.clear();
  position_of_.clear();
  endResetModel();
}

void TGrid_Model::Set_Row_Filter(const std::vector<int>& rows) {
  beginResetModel();
  filtered_ = true;
  shown_.clear();
  // position_of_ maps each grid row to its shown position, -1 when hidden.
  position_of_.assign(static_cast<std::size_t>(rows_), -1);
  for (int r : rows) {
    // Row 0, out-of-range rows and repeats are skipped; the rest appear in the order given.
    // Example: {3, 1, 3, 0} shows rows 3 then 1.
    if (r < 1 || r >= rows_ || position_of_[static_cast<std::size_t>(r)] >= 0) continue;
    position_of_[static_cast<std::size_t>(r)] = static_cast<int>(shown_.size());
    shown_.push_back(r);
  }
  endResetModel();
}

void TGrid_Model::Clear_Row_Filter() {
  // Nothing to reset when no filter is set, which spares the view a model reset.
  if (!filtered_) return;
  beginResetModel();
  filtered_ = false;
  shown_.clear();
  position_of_.clear();
  endResetModel();
}

bool TGrid_Model::Is_Row_Shown(int row) const {
  if (row < 1 || row >= rows_) return false;
  return !filtered_ || position_of_[static_cast<std::size_t>(row)] >= 0;
}

int TGrid_Model::Grid_Row(const QModelIndex& index) const {
  // Unfiltered, model row 0 is grid row 1 because the caption row lives in the header.
  if (!filtered_) return index.row() + 1;
  const int r = index.row();
  // -1 for a position outside the filter.
  return r >= 0 && r < static_cast<int>(shown_.size()) ? shown_[static_cast<std::size_t>(r)] : -1;
}

QModelIndex TGrid_Model::Index_Of(int row, int col) const {
  if (!filtered_) return index(row - 1, col - fixed_cols_);
  // A row hidden by the filter has no model index.
  if (!Is_Row_Shown(row)) return {};
  return index(position_of_[static_cast<std::size_t>(row)], col - fixed_cols_);
}

const QString& TGrid_Model::Cell_Q(int row, int col) const {
  static const QString empty;
  if (!Valid(row, col)) return empty;
  // Row-major: cell (row, col) sits at row * cols_ + col.
  return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col)];
}

std::string TGrid_Model::Cell(int row, int col) const { return To_Std(Cell_Q(row, col)); }

void TGrid_Model::Set_Cell(int row, int col, std::string_view text) { Set_Cell_Q(row, col, To_Q(text)); }

void TGrid_Model::Set_Cell_Q(int row, int col, const QString& text) {
  if (!Valid(row, col)) return;
  QString& cell =
      cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col)];
  // Unchanged text emits nothing.
  if (cell == text) return;
  cell = text;
  Changed(row, col);
}

void TGrid_Model::Changed(int row, int col) {
  // Inside a batch, changes only mark the batch dirty; End_Batch then signals once.
  if (batch_ > 0) {
    batch_dirty_ = true;
    return;
  }
  if (row == 0 || col < fixed_cols_) {
    // Header row and fixed column are drawn by the headers.
    if (row == 0 && col >= fixed_cols_) emit headerDataChanged(Qt::Horizontal, col - fixed_cols_, col - fixed_cols_);
    if (row > 0 && Is_Row_Shown(row)) {
      // The model row of a grid row is found through its first data column.
      const int section = Index_Of(row, fixed_cols_).row();
      if (section >= 0) emit headerDataChanged(Qt::Vertical, section, section);
    }
    return;
  }
  const QModelIndex i = Index_Of(row, col);
  // Rows hidden by the filter have no index and emit nothing.
  if (i.isValid()) emit dataChanged(i, i);
}

void TGrid_Model::End_Batch() {
  // Batches nest: only the outermost End_Batch, and only after a change, refreshes the whole grid
  // and both headers.
  if (batch_ > 0) --batch_;
  if (batch_ > 0 || !batch_dirty_) return;
  batch_dirty_ = false;
  // Empty dimensions skip signals that would need a valid index.
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

TColumn_Kind TGrid_Model::Kind(int col) const {
  if (col < 0 || col >= cols_) return TColumn_Kind::Read_Only;
  return kinds_[static_cast<std::size_t>(col)];
}

void TGrid_Model::Set_Kind(int col, TColumn_Kind kind) {
  if (col < 0 || col >= cols_) return;
  kinds_[static_cast<std::size_t>(col)] = kind;
  // Refreshes the column's cells so the delegate redraws them for the new kind; the fixed column
  // has no cells in the view.
  if (rowCount() > 0 && col >= fixed_cols_)
    emit dataChanged(index(0, col - fixed_cols_), index(rowCount() - 1, col - fixed_cols_));
}

void TGrid_Model::Set_Check_Rule(int col, std::function<bool(const QString&)> rule) {
  if (col < 0 || col >= cols_) return;
  // The rule table is made on first use, so grids without rules keep it empty.
  if (check_rules_.empty()) check_rules_.resize(static_cast<std::size_t>(cols_));
  check_rules_[static_cast<std::size_t>(col)] = std::move(rule);
}

bool TGrid_Model::Is_Ticked(int row, int col) const {
  const QString& text = Cell_Q(row, col);
  if (!check_rules_.empty() && check_rules_[static_cast<std::size_t>(col)])
    return check_rules_[static_cast<std::size_t>(col)](text);
  // Without a rule, only the exact text "Y" counts as ticked.
  return text == QLatin1String("Y");
}

const QStringList& TGrid_Model::Pick_List(int col) const {
  static const QStringList empty;
  if (col < 0 || col >= cols_) return empty;
  return pick_lists_[static_cast<std::size_t>(col)];
}

void TGrid_Model::Set_Pick_List(int col, QStringList items) {
  if (col < 0 || col >= cols_) return;
  pick_lists_[static_cast<std::size_t>(col)] = std::move(items);
}

bool TGrid_Model::Is_Hidden(int col) const {
  return col >= 0 && col < cols_ && hidden_[static_cast<std::size_t>(col)];
}

void TGrid_Model::Set_Hidden(int col, bool hidden) {
  if (col < 0 || col >= cols_) return;
  hidden_[static_cast<std::size_t>(col)] = hidden;
  // Every horizontal section is refreshed, since hint numbering depends on which columns are
  // hidden.
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TGrid_Model::Displayed_Position(int col) const {
  // Counts the visible columns before col, fixed column included.
  int pos = 0;
  for (int c = 0; c < col && c < cols_; ++c)
    if (!hidden_[static_cast<std::size_t>(c)]) ++pos;
  return pos;
}

int TGrid_Model::Visible_Col_Count() const {
  return static_cast<int>(std::count(hidden_.begin(), hidden_.end(), false));
}

void TGrid_Model::Set_Hints(std::vector<std::string> hints) {
  hints_.clear();
  for (const std::string& h : hints) hints_.push_back(To_Q(h));
}

QString TGrid_Model::Header_Hint(int col) const {
  // Fixed and hidden columns have no hint.
  if (col < fixed_cols_ || Is_Hidden(col)) return {};
  // Without a fixed column the first data column is shown at position 0 and takes hint 0.
  const int pos = Displayed_Position(col) + (fixed_cols_ == 0 ? 1 : 0);
  // Example: with a visible fixed column, data column 1 has position 1 and takes hint 0; positions
  // beyond the list give nothing.
  if (pos < 1 || pos > static_cast<int>(hints_.size())) return {};
  return hints_[static_cast<std::size_t>(pos - 1)];
}

int TGrid_Model::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The caption row is not a model row, so an unfiltered grid has rows_ - 1.
  return filtered_ ? static_cast<int>(shown_.size()) : rows_ - 1;
}

int TGrid_Model::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_ - fixed_cols_; }

QVariant TGrid_Model::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Model indexes are turned into grid coordinates before any cell is read.
  const int row = Grid_Row(index);
  const int col = Grid_Col(index);
  const bool check = Kind(col) == TColumn_Kind::Check;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Check cells show only the box; the edit role still returns the stored text.
      if (check && role == Qt::DisplayRole) return {};
      return Cell_Q(row, col);
    case Qt::CheckStateRole:
      if (!check) return {};
      return Is_Ticked(row, col) ? Qt::Checked : Qt::Unchecked;
    default:
      return {};
  }
}

bool TGrid_Model::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid()) return false;
  const int row = Grid_Row(index);
  const int col = Grid_Col(index);
  QString text;
  if (role == Qt::CheckStateRole && Kind(col) == TColumn_Kind::Check) {
    // Ticking always stores "Y" or "N", whatever check rule reads the column.
    text = value.toInt() == Qt::Checked ? QStringLiteral("Y") : QStringLiteral("N");
  } else if (role == Qt::EditRole && Kind(col) != TColumn_Kind::Read_Only) {
    text = value.toString();
  } else {
    return false;
  }
  // Cell_Edited fires only for a real change, yet true is returned either way so the view treats
  // the edit as accepted.
  const bool changed = Cell_Q(row, col) != text;
  Set_Cell_Q(row, col, text);
  if (changed) emit Cell_Edited(row, col);
  return true;
}

QVariant TGrid_Model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    const int col = section + fixed_cols_;
    if (role == Qt::DisplayRole) return Cell_Q(0, col);
    if (role == Qt::ToolTipRole) {
      QString hint = Header_Hint(col);
      if (!hint.isEmpty()) return hint;
    }
    return {};
  }
  // The vertical header shows the fixed-column text of the grid row at that position, or nothing
  // without a fixed column.
  if (role == Qt::DisplayRole) return fixed_cols_ == 1 ? Cell_Q(Grid_Row(index(section, 0)), 0) : QString();
  return {};
}

Qt::ItemFlags TGrid_Model::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  switch (Kind(Grid_Col(index))) {
    case TColumn_Kind::Read_Only: break;
    // Check cells are user-checkable but not editable, so no text editor opens on them.
    case TColumn_Kind::Check: f |= Qt::ItemIsUserCheckable; break;
    case TColumn_Kind::Text:
    case TColumn_Kind::Pick: f |= Qt::ItemIsEditable; break;
  }
  return f;
}

// ---------------------------------------------------------------------------------------
// Delegate

TGrid_Delegate::TGrid_Delegate(TEdit_Grid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void TGrid_Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const TGrid_Model& m = grid_->Model();
  if (m.Kind(m.Grid_Col(index)) != TColumn_Kind::Check) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The item is drawn without the style's own check indicator; a centred one is drawn next.
  opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  const QWidget* w = option.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

  QStyleOptionViewItem check = option;
  // The box never shows the focus frame; its on or off state follows the check role.
  check.state = option.state & ~QStyle::State_HasFocus;
  check.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
  // The indicator keeps the style's size and is centred in the cell.
  const QSize box(style->pixelMetric(QStyle::PM_IndicatorWidth, &check, w),
                  style->pixelMetric(QStyle::PM_IndicatorHeight, &check, w));
  check.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, box, option.rect);
  style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, w);
}

void TGrid_Delegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->textElideMode = grid_->Column_Elide(grid_->Model().Grid_Col(index));
}

// Tells whether the cell's text, with the column's elide mode, is wider than the room the style
// gives it.
bool TGrid_Delegate::Text_Cut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  if (opt.text.isEmpty()) return false;
  const QWidget* w = option.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  // The style keeps a margin of a focus frame plus one pixel on both sides of the text.
  const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1);
  const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
  return opt.fontMetrics.horizontalAdvance(opt.text) > text_rect.width() - margin;
}

bool TGrid_Delegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
  // Only cut text gets a tooltip with the full text; otherwise the default handling runs.
  if (event && view && index.isValid() && event->type() == QEvent::ToolTip && Text_Cut(option, index)) {
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                       view->visualRect(index));
    return true;
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool TGrid_Delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  const TGrid_Model& m = grid_->Model();
  if (m.Kind(m.Grid_Col(index)) != TColumn_Kind::Check)
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  bool toggle = false;
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* me = static_cast<QMouseEvent*>(event);
    // A release outside the cell, or by another button, does not toggle.
    toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
  } else if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress) {
    return event->type() == QEvent::MouseButtonDblClick;  // no editor for check cells
  } else if (event->type() == QEvent::KeyPress) {
    const auto* ke = static_cast<QKeyEvent*>(event);
    toggle = ke->key() == Qt::Key_Space || ke->key() == Qt::Key_Select;
  }
  if (!toggle) return false;
  const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // Goes through setData, so Cell_Edited and Check_Changed follow.
  return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QWidget* TGrid_Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  const TGrid_Model& m = grid_->Model();
  const int col = m.Grid_Col(index);
  switch (m.Kind(col)) {
    case TColumn_Kind::Pick: {
      auto* combo = new QComboBox(parent);
      combo->setObjectName("Pick_Editor");
      // Items come from the column's pick list as it is when editing starts.
      combo->addItems(m.Pick_List(col));
      combo->setMaxVisibleItems(20);
      return combo;
    }
    case TColumn_Kind::Text: {
      QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
      if (editor) editor->setObjectName("Text_Editor");
      return editor;
    }
    case TColumn_Kind::Read_Only:
    case TColumn_Kind::Check: return nullptr;
  }
  return nullptr;
}

void TGrid_Delegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // A text not in the list leaves the combo with no current item (-1).
    combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly));
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void TGrid_Delegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // Nothing picked: a text outside the list stays as it is.
    if (combo->currentIndex() >= 0) model->setData(index, combo->currentText(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

bool TGrid_Delegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* editor = qobject_cast<QWidget*>(object);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && editor) {
      // Enter ends the edit as usual; the grid's key hook then sees it as well.
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      grid_->Run_Key_Hook(key);
      // Consumed, so the editor and view do not handle the key again.
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------------------------------
// View

TEdit_Grid::TEdit_Grid(QWidget* parent, const char* object_name, int col_count, int row_count, int fixed_cols)
    : QTableView(parent),
      model_(new TGrid_Model(this, col_count, row_count, fixed_cols)),
      delegate_(new TGrid_Delegate(this)) {
  setObjectName(object_name);
  setModel(model_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Typing into a selected cell starts editing, as do a double click, F2 or a second click.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  setWordWrap(false);
  // The corner button is replaced by the corner label below.
  setCornerButtonEnabled(false);

  QHeaderView* vh = verticalHeader();
  vh->setSectionResizeMode(QHeaderView::Fixed);
  vh->setDefaultSectionSize(fontMetrics().height() + 6);
  vh->setDefaultAlignment(Qt::AlignCenter);
  // The vertical header stands for the fixed column and is shown only when there is one.
  vh->setVisible(model_->Fixed_Cols() == 1);
  QHeaderView* hh = horizontalHeader();
  hh->setSectionResizeMode(QHeaderView::Interactive);
  hh->setHighlightSections(false);
  vh->setHighlightSections(false);

  if (model_->Fixed_Cols() == 1) {
    // The corner label covers the top-left corner above the row labels and shows caption cell (0,
    // 0); updateGeometries places it.
    corner_ = new QLabel(this);
    corner_->setObjectName("Fixed_Col_Header");
    corner_->setAlignment(Qt::AlignCenter);
    corner_->setAutoFillBackground(true);
    corner_->setBackgroundRole(QPalette::Button);
    // The filter only catches double clicks; see eventFilter.
    corner_->installEventFilter(this);
  }
  // Horizontal caption changes refresh the corner text and widen any column narrower than its
  // caption.
  connect(model_, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int, int) {
    if (o != Qt::Horizontal) return;
    if (corner_) corner_->setText(model_->Cell_Q(0, 0));
    Fit_Headers();
  });
  connect(model_, &TGrid_Model::Cell_Edited, this, [this](int row, int col) {
    emit Cell_Edited(row, col);
    // Edits to check columns are reported twice: as an edit and as a check change.
    if (model_->Kind(col) == TColumn_Kind::Check) emit Check_Changed(row, col);
  });
  connect(this, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& i) { emit Cell_Clicked(model_->Grid_Row(i), model_->Grid_Col(i)); });
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& i) { emit Cell_Double_Clicked(model_->Grid_Row(i), model_->Grid_Col(i)); });
  connect(hh, &QHeaderView::sectionDoubleClicked, this,
          [this](int section) { emit Cell_Double_Clicked(0, section + model_->Fixed_Cols()); });
  connect(vh, &QHeaderView::sectionClicked, this, [this](int section) {
    Select_Row(section + 1);
    emit Cell_Clicked(section + 1, 0);
  });
  connect(vh, &QHeaderView::sectionDoubleClicked, this, [this](int section) { emit Cell_Double_Clicked(section + 1, 0); });
  // Follows focus across the whole application to report entering and leaving the grid.
  connect(qApp, &QApplication::focusChanged, this, &TEdit_Grid::On_Focus_Changed);
}

// Focus moves while the widget part is torn down; a half-destroyed grid must not hear it.
TEdit_Grid::~TEdit_Grid() { disconnect(qApp, nullptr, this, nullptr); }

void TEdit_Grid::Number_Rows() {
  {
    TGrid_Batch batch(*model_);
    // Writes 1, 2, ... into column 0 of each row below the captions.
    for (int r = 1; r < Row_Count(); ++r) model_->Set_Cell(r, 0, std::to_string(r));
  }
  // Thousands of rows need a wider number column than the one laid out.
  if (model_->Fixed_Cols() == 1) {
    QHeaderView* vh = verticalHeader();
    // The width of the last, largest number plus 12 pixels; it is applied only once Set_Col_Width
    // has given the fixed column a width, and never below that width.
    const int needed = vh->fontMetrics().horizontalAdvance(QString::number(Row_Count() - 1)) + 12;
    const int width = std::max(fixed_width_, needed);
    if (fixed_width_ > 0 && vh->width() != width) {
      // Equal minimum and maximum fix the header width.
      vh->setMinimumWidth(width);
      vh->setMaximumWidth(width);
    }
  }
}

void TEdit_Grid::Set_Column_Hidden(int col, bool hidden) {
  model_->Set_Hidden(col, hidden);
  // The fixed column has no view column; hiding it hides the vertical header.
  if (col >= model_->Fixed_Cols()) setColumnHidden(col - model_->Fixed_Cols(), hidden);
  else verticalHeader()->setVisible(!hidden);
}

void TEdit_Grid::Set_Col_Width(int col, int width) {
  if (col >= model_->Fixed_Cols()) {
    setColumnWidth(col - model_->Fixed_Cols(), width);
  } else {
    // Kept so Number_Rows never narrows the column below this width.
    fixed_width_ = width;
    verticalHeader()->setMinimumWidth(width);
    verticalHeader()->setMaximumWidth(width);
  }
}

int TEdit_Grid::Col_Width(int col) const {
  if (col >= model_->Fixed_Cols()) return columnWidth(col - model_->Fixed_Cols());
  // The fixed column's width is that of the vertical header.
  return verticalHeader()->width();
}

void TEdit_Grid::Set_Row_Select(bool whole_rows) {
  setSelectionBehavior(whole_rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TEdit_Grid::Select_Row(int row) {
  // Uses the current column; a row outside the filter selects nothing.
  const QModelIndex i = model_->Index_Of(row, Col());
  if (!i.isValid()) return;
  // The selection model selects the whole row whatever the view's selection behaviour.
  selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(i);
}

int TEdit_Grid::Row() const {
  const QModelIndex i = currentIndex();
  // Falls back to row 1 when nothing is current.
  return i.isValid() ? model_->Grid_Row(i) : 1;
}

int TEdit_Grid::Col() const {
  const QModelIndex i = currentIndex();
  if (i.isValid()) return model_->Grid_Col(i);
  // No current cell: the first visible column from 1 on, else Fixed_Cols().
  for (int c = std::max(1, model_->Fixed_Cols()); c < Col_Count(); ++c)
    if (!Is_Column_Hidden(c)) return c;
  return model_->Fixed_Cols();
}

void TEdit_Grid::Set_Current(int row, int col) {
  const QModelIndex i = model_->Index_Of(row, col);
  // Rows hidden by the filter cannot become current.
  if (!i.isValid()) return;
  setCurrentIndex(i);
  scrollTo(i);
}

void TEdit_Grid::Fit_Column(int col) {
  if (col < 0 || col >= Col_Count()) return;
  const QFontMetrics cell_fm(font());
  const QFontMetrics head_fm(horizontalHeader()->font());
  // Example: a focus-frame margin of 1 gives a 14-pixel margin on top of the text width.
  const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
  int width = head_fm.horizontalAdvance(model_->Cell_Q(0, col)) + margin;
  // Check columns need only the indicator; text columns scan every stored row, filtered or not.
  if (model_->Kind(col) == TColumn_Kind::Check) {
    width = std::max(width, style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + margin);
  } else {
    for (int r = 1; r < Row_Count(); ++r)
      width = std::max(width, cell_fm.horizontalAdvance(model_->Cell_Q(r, col)) + margin);
  }
  Set_Col_Width(col, width);
}

void TEdit_Grid::Set_Column_Elide(int col, Qt::TextElideMode mode) {
  if (col < 0 || col >= Col_Count()) return;
  // Grown on first use; unset columns elide at the right.
  elide_.resize(static_cast<std::size_t>(Col_Count()), Qt::ElideRight);
  elide_[static_cast<std::size_t>(col)] = mode;
  viewport()->update();
}

Qt::TextElideMode TEdit_Grid::Column_Elide(int col) const {
  if (col < 0 || static_cast<std::size_t>(col) >= elide_.size()) return Qt::ElideRight;
  return elide_[static_cast<std::size_t>(col)];
}

bool TEdit_Grid::Is_Cell_Cut(int row, int col) const {
  const QModelIndex i = model_->Index_Of(row, col);
  if (!i.isValid() || isColumnHidden(i.column())) return false;
  QStyleOptionViewItem opt;
  // The view's own item options, so the test matches what is drawn.
  initViewItemOption(&opt);
  // Uses the cell's rectangle as laid out now, so a column narrowed by the user counts.
  opt.rect = visualRect(i);
  return delegate_->Text_Cut(opt, i);
}

void TEdit_Grid::Fit_Headers() {
  QHeaderView* hh = horizontalHeader();
  // Columns only widen to their caption's size hint, never shrink.
  for (int section = 0; section < model_->columnCount(); ++section)
    if (!isColumnHidden(section) && columnWidth(section) < hh->sectionSizeHint(section))
      setColumnWidth(section, hh->sectionSizeHint(section));
}

bool TEdit_Grid::Run_Key_Hook(int key) {
  if (!key_hook_) return false;
  key_hook_(key);
  // Each key press reaching the grid goes to the hook first; only a key code of 0 is reported as
  // consumed.
  return key == 0;
}

void TEdit_Grid::keyPressEvent(QKeyEvent* event) {
  // Other keys still reach the table after the hook has seen them.
  if (Run_Key_Hook(event->key())) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TEdit_Grid::updateGeometries() {
  QTableView::updateGeometries();
  if (!corner_) return;
  // The corner label shows only when both headers do, sized to the row-label width and caption
  // height inside the frame.
  const bool shown = verticalHeader()->isVisible() && horizontalHeader()->isVisible();
  corner_->setVisible(shown);
  if (shown)
    corner_->setGeometry(frameWidth(), frameWidth(), verticalHeader()->width(), horizontalHeader()->height());
}

bool TEdit_Grid::eventFilter(QObject* watched, QEvent* event) {
  // Double-clicking the corner reports caption cell (0, 0), as double clicks on the headers report
  // row 0 or column 0.
  if (watched == corner_ && event->type() == QEvent::MouseButtonDblClick) {
    emit Cell_Double_Clicked(0, 0);
    return true;
  }
  return QTableView::eventFilter(watched, event);
}

// Walks across window borders too: the drop-down of a pick-list editor is a window of its own.
bool TEdit_Grid::Is_Inside(const QWidget* w) const {
  for (; w; w = w->parentWidget())
    if (w == this) return true;
  return false;
}

void TEdit_Grid::On_Focus_Changed(QWidget* /*old_widget*/, QWidget* new_widget) {
  const bool inside = Is_Inside(new_widget);
  // Signals only on a change, so moves within the grid, such as into an editor, stay silent.
  if (inside == has_focus_) return;
  has_focus_ = inside;
  if (inside) emit Grid_Entered();
  else emit Grid_Exited();
}

}  // namespace cfq
