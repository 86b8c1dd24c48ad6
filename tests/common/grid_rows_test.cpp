/*
 * Checks the row insert, delete, copy and paste helpers on a small text table. One table is
 * changed step by step, so each expectation depends on the rows left by the step before.
 */
#include <gtest/gtest.h>

#include "common/grid_rows.h"

namespace cfq {
namespace {

// Column 1 is a check box; rows 1 .. 3 hold "Y"/"N" and a name.
TText_Table Table(const std::vector<std::pair<std::string, std::string>>& rows) {
  TText_Table t(3, static_cast<int>(rows.size()) + 1, {1});
  for (std::size_t r = 0; r < rows.size(); ++r) {
    t.Set_Cell(static_cast<int>(r) + 1, 1, rows[r].first);
    t.Set_Cell(static_cast<int>(r) + 1, 2, rows[r].second);
  }
  return t;
}

std::vector<std::string> Names(const TGrid_Table& t) {
  std::vector<std::string> out;
  // Joins the check box and name of each row after row 0, giving one string per row.
  for (int r = 1; r < t.Row_Count(); ++r) out.push_back(t.Cell(r, 1) + t.Cell(r, 2));
  return out;
}

TEST(Grid_Rows, RowOperationsOnAPlainTable) {
  TText_Table t = Table({{"Y", "a"}, {"N", "b"}, {"Y", "c"}});
  // The table keeps its size, so inserting at row 2 pushes "c" off the end.
  Insert_Grid_Row(2, t, true);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"Ya", "Y", "Nb"})) << "the last row's content is dropped";
  Delete_Grid_Row(1, t);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"Y", "Nb", ""}));

  std::vector<std::string> clip;
  Copy_Grid_Row(t, 2, clip);
  EXPECT_EQ(clip, (std::vector<std::string>{"N", "b"}));
  // The codes come from the checks traced here: 1502 with the third argument false, 1501 for a
  // one-cell clip, 1500 onto row 2 ("Nb"), and 0 onto row 1, which holds only "Y".
  EXPECT_EQ(Paste_Grid_Row_Check(t, 1, false, clip), 1502);
  EXPECT_EQ(Paste_Grid_Row_Check(t, 1, true, {"x"}), 1501);
  EXPECT_EQ(Paste_Grid_Row_Check(t, 1, true, clip), 0) << "a row with only a check box set is free";
  EXPECT_EQ(Paste_Grid_Row_Check(t, 2, true, clip), 1500);
  EXPECT_TRUE(Paste_Grid_Row(t, 3, clip));
  EXPECT_EQ(Names(t), (std::vector<std::string>{"Y", "Nb", "Nb"}));
  EXPECT_FALSE(Paste_Grid_Row(t, 4, clip)) << "no such row";
}

}  // namespace
}  // namespace cfq
