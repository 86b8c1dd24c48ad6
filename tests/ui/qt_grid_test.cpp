/*
 * Tests for the editable grid widget and its row helpers: what the model shows, check cells,
 * header hints, the pick-list editor, row copy, paste, delete and insert, Enter navigation, header
 * auto-size, focus signals and row-count changes. Make_Grid builds a grid whose row 0 holds the
 * headers and whose column 0 holds row numbers, so model row and column indexes are one less than
 * the grid's. Before each test the Grid fixture rebuilds the message table and clears the shared
 * row clipboard and settings. Its scripted prompter records every question and answers from a
 * queue, so no box is shown.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "ui/qt_globals.h"
#include "lang/message_table.h"
#include "support/qt_test_support.h"
#include "ui/qt_grid.h"
#include "ui/qt_grid_rows.h"
#include "ui/qt_prompter.h"

namespace cfq {
namespace {

using K = TColumn_Kind;

// A small grid shaped like the rule grids: check box, texts, a pick list, a hidden column.
//   col: 0 N | 1 Enable (check) | 2 IP (text) | 3 Type (pick) | 4 Topic (hidden pick) | 5 Swap (check) | 6 Mnemonic
std::unique_ptr<TEdit_Grid> Make_Grid(int data_rows = 4) {
  // Seven columns and one extra row for the headers, so data rows run from 1 to data_rows.
  auto g = std::make_unique<TEdit_Grid>(nullptr, "ACG_Test", 7, data_rows + 1);
  const char* headers[] = {"N", "Enable", "IP", "Type", "Topic", "Swap", "Mnemonic"};
  for (int c = 0; c < 7; ++c) g->Set_Cell(0, c, headers[c]);
  g->Set_Column_Kind(1, K::Check);
  g->Set_Column_Kind(3, K::Pick);
  g->Set_Pick_List(3, {"Coil Status", "Holding Register"});
  g->Set_Column_Kind(4, K::Pick);
  g->Set_Column_Hidden(4, true);
  g->Set_Column_Kind(5, K::Check);
  g->Number_Rows();
  return g;
}

void Fill_Row(TEdit_Grid& g, int row, const std::vector<std::string>& cells) {
  // Cells are written from column 1 onward, so the vector skips the number column; a shorter
  // vector leaves the later columns as they were.
  for (std::size_t i = 0; i < cells.size(); ++i) g.Set_Cell(row, static_cast<int>(i) + 1, cells[i]);
}

std::vector<std::string> Row_Of(const TEdit_Grid& g, int row) {
  std::vector<std::string> cells;
  // Column 0 and hidden columns are included, so expected rows start with the row number.
  for (int c = 0; c < g.Col_Count(); ++c) cells.push_back(g.Cell(row, c));
  return cells;
}

class Grid : public ::testing::Test {
 protected:
  void SetUp() override {
    Build_Message_Table();
    App().Row_Clipboard.clear();
    App().Settings = TSettings{};
  }
  TScripted_Prompter_Scope prompts;
};

TEST_F(Grid, ModelShowsHeaderRowNumbersAndCheckCells) {
  auto g = Make_Grid();
  TGrid_Model& m = g->Model();
  // Grid row r is model row r - 1: Make_Grid(4) has 5 grid rows and 4 model rows, and model row 2
  // is labelled "3".
  EXPECT_EQ(m.rowCount(), 4);     // data rows only
  EXPECT_EQ(m.columnCount(), 6);  // the fixed column is the vertical header
  EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Enable");
  EXPECT_EQ(m.headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), "3");
  EXPECT_EQ(g->findChild<QLabel*>("Fixed_Col_Header")->text(), "N");

  g->Set_Cell(1, 1, "Y");
  g->Set_Cell(2, 1, "true");  // a file may bring any text: only "Y" is checked
  EXPECT_EQ(m.data(m.Index_Of(1, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(m.data(m.Index_Of(2, 1), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // A check cell has a check state but no display text and cannot be edited as text, unlike the IP
  // cell next to it.
  EXPECT_FALSE(m.data(m.Index_Of(1, 1), Qt::DisplayRole).isValid());
  EXPECT_FALSE(m.flags(m.Index_Of(1, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m.flags(m.Index_Of(1, 2)) & Qt::ItemIsEditable);

  QSignalSpy changed(g.get(), &TEdit_Grid::Check_Changed);
  // Index_Of takes grid coordinates; setData writes "Y" or "N" into the cell and emits
  // Check_Changed once per call, so two calls give a count of 2.
  EXPECT_TRUE(m.setData(m.Index_Of(2, 1), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(g->Cell(2, 1), "Y");
  EXPECT_TRUE(m.setData(m.Index_Of(2, 1), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(g->Cell(2, 1), "N");
  EXPECT_EQ(changed.count(), 2);

  g->Set_Column_Kind(2, K::Read_Only);
  // A Read_Only column refuses setData and leaves the cell empty.
  EXPECT_FALSE(m.setData(m.Index_Of(1, 2), "x", Qt::EditRole));
  EXPECT_EQ(g->Cell(1, 2), "");
}

TEST_F(Grid, ClickAnywhereInACheckCellToggles) {
  auto g = Make_Grid();
  g->resize(600, 300);
  g->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
  g->Set_Cell(1, 5, "N");
  const QRect cell = g->visualRect(g->Model().Index_Of(1, 5));
  // A click near the corner and a click in the centre both toggle the cell, so the whole cell
  // reacts, not only the check box.
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(3, 3));
  EXPECT_EQ(g->Cell(1, 5), "Y");
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(g->Cell(1, 5), "N");
  g->Set_Current(1, 5);
  QTest::keyClick(g.get(), Qt::Key_Space);
  EXPECT_EQ(g->Cell(1, 5), "Y");
  EXPECT_FALSE(g->indexWidget(g->currentIndex()));  // no text editor on a check cell
}

TEST_F(Grid, HeaderHintsFollowTheColumnsShown) {
  auto g = Make_Grid();
  // Hints are matched to shown columns only: hidden column 4 gets none, so the fourth hint goes to
  // column 5.
  g->Set_Hints({"h-enable", "h-ip", "h-type", "h-swap", "h-mnemonic"});
  TGrid_Model& m = g->Model();
  // The model is asked at col - 1 because the number column is the vertical header.
  auto hint = [&](int col) { return m.headerData(col - 1, Qt::Horizontal, Qt::ToolTipRole).toString().toStdString(); };
  EXPECT_EQ(hint(1), "h-enable");
  EXPECT_EQ(hint(3), "h-type");
  EXPECT_EQ(hint(4), "");  // hidden
  EXPECT_EQ(hint(5), "h-swap");  // shown at position 4
  EXPECT_EQ(hint(6), "h-mnemonic");
  g->Set_Hints({"only-one"});
  // With a single hint only the first shown column has one; columns past the end of the list get
  // an empty tip.
  EXPECT_EQ(hint(2), "");  // beyond the list: no hint
  EXPECT_EQ(g->Visible_Col_Count(), 6);
}

TEST_F(Grid, PickListEditorOffersTheListAndKeepsForeignTexts) {
  // 513 rows and a 1500-entry list are used, and no combo box exists until a cell is edited.
  auto g = std::make_unique<TEdit_Grid>(nullptr, "ACG_Big", 3, 513);
  g->Set_Column_Kind(2, K::Pick);
  QStringList positions;
  for (int i = 0; i < 1500; ++i) positions << QString::number(i);
  g->Set_Pick_List(2, positions);
  g->resize(400, 300);
  g->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
  EXPECT_EQ(g->findChildren<QComboBox*>().size(), 0);  // no editor until a cell is edited

  const QModelIndex cell = g->Model().Index_Of(512, 2);
  g->Set_Cell(512, 2, "777");
  g->edit(cell);
  auto* combo = g->findChild<QComboBox*>("Pick_Editor");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 1500);
  EXPECT_EQ(combo->currentText(), "777");
  combo->setCurrentIndex(1499);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(combo, &enter);
  EXPECT_EQ(g->Cell(512, 2), "1499");

  g->Set_Cell(511, 2, "not listed");
  g->edit(g->Model().Index_Of(511, 2));
  combo = qobject_cast<QComboBox*>(g->indexWidget(g->Model().Index_Of(511, 2)));
  ASSERT_NE(combo, nullptr);
  // A text that is not in the list leaves the combo with no selection (index -1), and committing
  // then keeps the original text.
  EXPECT_EQ(combo->currentIndex(), -1);
  QApplication::sendEvent(combo, &enter);
  EXPECT_EQ(g->Cell(511, 2), "not listed");
}

TEST_F(Grid, CopyAndPaste) {
  auto g = Make_Grid();
  Fill_Row(*g, 1, {"Y", "10.0.0.1", "Coil Status", "t", "N", "pump"});
  Copy_Grid_Row(*g, 1);
  // The clipboard holds data columns 1 to 6 without the row number, and includes the hidden
  // column.
  EXPECT_EQ(App().Row_Clipboard, (std::vector<std::string>{"Y", "10.0.0.1", "Coil Status", "t", "N", "pump"}));

  // A row holding only check-box cells is free: pasted without a question.
  Fill_Row(*g, 2, {"N", "", " ", "", "Y", ""});
  // The last argument says whether a copy was made for this grid; the single space in the IP
  // column also counts as empty, so no question is asked.
  Paste_Grid_Row(*g, 2, true);
  EXPECT_TRUE(prompts->Prompts.empty());
  // The pasted row keeps its own number 2 in column 0.
  EXPECT_EQ(Row_Of(*g, 2), (std::vector<std::string>{"2", "Y", "10.0.0.1", "Coil Status", "t", "N", "pump"}));

  // A used row (even only in the hidden column) asks first; No keeps it.
  Fill_Row(*g, 3, {"Y", "", "", "x", "", ""});
  // Answers are used in order: No for the first paste and Yes for the second.
  prompts->Answers = {TAnswer::No, TAnswer::Yes};
  Paste_Grid_Row(*g, 3, true);
  // Exactly one question is asked, message 1500 with Yes and No buttons, and No leaves the hidden
  // cell "x" in place.
  ASSERT_EQ(prompts->Texts(), std::vector<std::string>{Msg(1500)});
  EXPECT_EQ(prompts->Prompts[0].buttons, TPrompt_Buttons::Yes_No);
  EXPECT_EQ(g->Cell(3, 4), "x");
  Paste_Grid_Row(*g, 3, true);
  EXPECT_EQ(g->Cell(3, 2), "10.0.0.1");
  EXPECT_EQ(App().Row_Clipboard.size(), 6u);  // kept for further pastes
}

TEST_F(Grid, PasteRefusals) {
  auto g = Make_Grid();
  auto other = std::make_unique<TEdit_Grid>(nullptr, "ACG_Other", 5, 3);
  other->Set_Cell(1, 1, "a");
  struct TCase {
    const char* name;
    std::function<void()> copy;
    bool copy_done;
    int message;
  };
  // The cases run in order on one grid and one clipboard; with copy_done false the result is 1502
  // even after a real copy, while a clipboard of the wrong width or an empty one gives 1501.
  const TCase cases[] = {
      {"before_any_copy", [] {}, false, 1502},
      {"copied_elsewhere_flag_false", [&] { Copy_Grid_Row(*g, 1); }, false, 1502},
      {"other_column_count", [&] { Copy_Grid_Row(*other, 1); }, true, 1501},
      {"empty_clipboard", [] { App().Row_Clipboard.clear(); }, true, 1501},
  };
  for (const TCase& c : cases) {
    prompts->Prompts.clear();
    c.copy();
    Fill_Row(*g, 2, {"Y", "keep"});
    Paste_Grid_Row(*g, 2, c.copy_done);
    ASSERT_EQ(prompts->Prompts.size(), 1u) << c.name;
    EXPECT_EQ(prompts->Prompts[0].text, Msg(c.message)) << c.name;
    EXPECT_EQ(prompts->Prompts[0].icon, TPrompt_Icon::Error) << c.name;
    // Each refusal shows one error prompt and leaves row 2 as it was filled.
    EXPECT_EQ(g->Cell(2, 2), "keep") << c.name;
  }
}

TEST_F(Grid, DeleteAndInsertRows) {
  using Rows = std::vector<std::vector<std::string>>;
  struct TCase {
    const char* name;
    std::function<void(TEdit_Grid&)> op;
    Rows expected;  // data cells of rows 1 .. 4, columns 1 .. 2
  };
  // Rows below a deleted row move up and a blank row fills the bottom; an insert pushes rows down
  // and drops the last one, with true marking the new row's Enable cell "Y"; rows 0 and 5 lie
  // outside 1..4 and change nothing.
  const TCase cases[] = {
      {"delete_middle", [](TEdit_Grid& g) { Delete_Grid_Row(2, g); }, {{"Y", "a"}, {"Y", "c"}, {"N", "d"}, {"", ""}}},
      {"delete_first", [](TEdit_Grid& g) { Delete_Grid_Row(1, g); }, {{"Y", "b"}, {"Y", "c"}, {"N", "d"}, {"", ""}}},
      {"delete_last", [](TEdit_Grid& g) { Delete_Grid_Row(4, g); }, {{"Y", "a"}, {"Y", "b"}, {"Y", "c"}, {"", ""}}},
      {"insert_marked", [](TEdit_Grid& g) { Insert_Grid_Row(2, g, true); }, {{"Y", "a"}, {"Y", ""}, {"Y", "b"}, {"Y", "c"}}},
      {"insert_first_unmarked", [](TEdit_Grid& g) { Insert_Grid_Row(1, g, false); }, {{"", ""}, {"Y", "a"}, {"Y", "b"}, {"Y", "c"}}},
      {"insert_last_drops_it", [](TEdit_Grid& g) { Insert_Grid_Row(4, g, false); }, {{"Y", "a"}, {"Y", "b"}, {"Y", "c"}, {"", ""}}},
      {"row_outside_ignored", [](TEdit_Grid& g) { Delete_Grid_Row(0, g); Insert_Grid_Row(5, g, true); },
       {{"Y", "a"}, {"Y", "b"}, {"Y", "c"}, {"N", "d"}}},
  };
  for (const TCase& c : cases) {
    auto g = Make_Grid(4);
    const char* texts[] = {"a", "b", "c", "d"};
    // Row 4 has Enable "N", so a moved row can be recognised by its check value as well as its
    // text.
    for (int r = 1; r <= 4; ++r) Fill_Row(*g, r, {r == 4 ? "N" : "Y", texts[r - 1], "", "hidden", "Y", "m"});
    c.op(*g);
    for (int r = 1; r <= 4; ++r) {
      // After each case's operation column 0 still reads 1 to 4, so the numbers do not move with
      // the rows.
      EXPECT_EQ(g->Cell(r, 0), std::to_string(r)) << c.name << " numbering of row " << r;
      EXPECT_EQ(g->Cell(r, 1), c.expected[r - 1][0]) << c.name << " row " << r;
      EXPECT_EQ(g->Cell(r, 2), c.expected[r - 1][1]) << c.name << " row " << r;
    }
    EXPECT_EQ(g->Cell(0, 1), "Enable") << c.name << " header untouched";
  }
}

TEST_F(Grid, EnterMovesToTheNextShownCell) {
  struct TCase {
    const char* name;
    bool option;
    int key;
    int row, col;
    int want_row, want_col, want_key;
  };
  // Each case gives the start cell and key, then the cell and key value expected afterwards; a key
  // of 0 means the key was consumed.
  const TCase cases[] = {
      {"next_column", true, Qt::Key_Return, 2, 1, 2, 2, 0},
      {"keypad_enter", true, Qt::Key_Enter, 2, 2, 2, 3, 0},
      {"skips_hidden", true, Qt::Key_Return, 2, 3, 2, 5, 0},
      {"last_column_next_row", true, Qt::Key_Return, 2, 6, 3, 1, 0},
      {"last_cell_wraps", true, Qt::Key_Return, 4, 6, 1, 1, 0},
      {"option_off", false, Qt::Key_Return, 2, 1, 2, 1, Qt::Key_Return},
      {"other_key", true, Qt::Key_Tab, 2, 1, 2, 1, Qt::Key_Tab},
  };
  for (const TCase& c : cases) {
    auto g = Make_Grid(4);
    App().Settings.Enable_Jump_Field_Tables = c.option;
    g->Set_Current(c.row, c.col);
    int key = c.key;
    // key is passed by reference and set to 0 when the move is made; with the option off, or for
    // another key, both key and position stay as they were.
    Grid_Enter_Next_Cell(*g, key);
    EXPECT_EQ(key, c.want_key) << c.name;
    EXPECT_EQ(g->Row(), c.want_row) << c.name;
    EXPECT_EQ(g->Col(), c.want_col) << c.name;
  }
}

TEST_F(Grid, EnterWhileEditingCommitsAndMoves) {
  auto g = Make_Grid(4);
  Use_Grid_Options(*g, true);
  App().Settings.Enable_Jump_Field_Tables = true;
  g->resize(600, 300);
  g->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(g.get()));
  g->Set_Current(1, 2);
  g->edit(g->currentIndex());
  auto* editor = g->findChild<QLineEdit*>("Text_Editor");
  ASSERT_NE(editor, nullptr);
  editor->setText("10.0.0.9");
  // Return in the line editor commits the text and then moves one column to the right.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(g->Cell(1, 2), "10.0.0.9");
  EXPECT_EQ(g->Row(), 1);
  EXPECT_EQ(g->Col(), 3);
  // Without an open editor the key reaches the grid's hook as well.
  QTest::keyClick(g.get(), Qt::Key_Return);
  // From column 3 the next shown column is 5, because column 4 is hidden.
  EXPECT_EQ(g->Col(), 5);
}

TEST_F(Grid, DoubleClickOnHeaderFitsTheColumnWhenEnabled) {
  auto g = Make_Grid(4);
  Use_Grid_Options(*g, false);
  g->Set_Cell(3, 6, "a mnemonic considerably wider than the column it starts in");
  g->Set_Col_Width(6, 40);
  // The header signal is emitted directly instead of clicking; header section 5 is grid column 6
  // because the number column is not a section.
  auto header_double_click = [&] { emit g->horizontalHeader()->sectionDoubleClicked(5); };

  header_double_click();
  EXPECT_EQ(g->Col_Width(6), 40);  // option off
  App().Settings.Double_Click_Auto_Size = true;
  // Row 2 is not the header row, so this direct call leaves the width as it is.
  Grid_Header_Auto_Size(*g, 2, 6);
  EXPECT_EQ(g->Col_Width(6), 40);  // not the header row
  header_double_click();
  const int fitted = g->Col_Width(6);
  // The fitted width must exceed the text's pixel width by less than 60, so it follows the cell
  // text in row 3.
  EXPECT_GT(fitted, g->fontMetrics().horizontalAdvance(QString::fromStdString(g->Cell(3, 6))));
  EXPECT_LT(fitted, g->fontMetrics().horizontalAdvance(QString::fromStdString(g->Cell(3, 6))) + 60);
}

TEST_F(Grid, EnteringAndLeavingAreReported) {
  QWidget form;
  auto* g = new TEdit_Grid(&form, "ACG_Focus", 3, 4);
  auto* other = new QLineEdit(&form);
  g->setGeometry(0, 0, 300, 150);
  other->setGeometry(0, 160, 100, 20);
  QSignalSpy entered(g, &TEdit_Grid::Grid_Entered);
  QSignalSpy exited(g, &TEdit_Grid::Grid_Exited);
  form.show();
  form.activateWindow();
  // The window must be active before focus moves produce focus events.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  other->setFocus();
  QApplication::processEvents();
  // The spies are cleared after the focus move made during setup, so only the moves below are
  // counted.
  entered.clear();
  exited.clear();
  g->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(entered.count(), 1);
  g->Set_Current(1, 1);
  g->edit(g->currentIndex());  // the cell editor is inside the grid
  QApplication::processEvents();
  // Focus going to the cell editor, a child of the grid, is not reported as leaving.
  EXPECT_EQ(exited.count(), 0);
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(exited.count(), 1);
}

TEST_F(Grid, RowCountChangesKeepCells) {
  auto g = Make_Grid(4);
  Fill_Row(*g, 2, {"Y", "kept"});
  // Shrinking keeps the remaining rows' cells, and reading a row past the count returns empty
  // text; growing adds empty rows and keeps the header row.
  g->Set_Row_Count(3);
  EXPECT_EQ(g->Row_Count(), 3);
  EXPECT_EQ(g->Cell(2, 2), "kept");
  EXPECT_EQ(g->Cell(3, 2), "");  // outside: empty, no fault
  g->Set_Row_Count(6);
  EXPECT_EQ(g->Cell(5, 2), "");
  EXPECT_EQ(g->Cell(0, 2), "IP");
}

}  // namespace
}  // namespace cfq
