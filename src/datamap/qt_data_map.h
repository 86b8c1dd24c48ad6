#pragma once
// The Data Map window: for each array a picture of its bits coloured by owner, the table of
// regions (sorted by a click on a header) and the list of findings. A double click on a
// region or a finding that the calling editor can select closes the window with that value.

#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <vector>

#include "datamap/memory_map.h"
#include "ui/qt_form.h"
#include "ui/qt_grid.h"

namespace cfq {

// One array drawn with Qt's painter: a strip per 16 bytes, a cell per bit.
class TMap_Picture : public QWidget {
  Q_OBJECT

 public:
  TMap_Picture(QWidget* parent, const char* name, TMap_Array array);
  void Set_Map(const TMemory_Map* map);
  // Outlines bits [first, end) of the array (a region chosen in the table); first = end: none.
  void Set_Highlight(std::int64_t first, std::int64_t end);
  // The vertical position of a byte's strip, for scrolling it into view.
  int Strip_Y(int byte) const;
  // Byte and bit under a point of the widget; false outside the strips.
  bool Bit_At(const QPoint& point, int& byte, int& bit) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect Strips_Rect() const;

  TMap_Array array_;
  const TMemory_Map* map_ = nullptr;
  std::vector<TMap_Bit> bits_;
  std::int64_t highlight_first_ = 0, highlight_end_ = 0;
};

class TFData_Map : public TForm {
  Q_OBJECT

 public:
  explicit TFData_Map(QWidget* parent = nullptr);

  void Set_Lang() override;
  // Shows `map`; a double click accepts only values for which `selectable` holds.
  void Set_Map(TMemory_Map map, std::function<bool(const TMap_Value&)> selectable);
  const TMemory_Map& Map() const { return map_; }
  // The value (index into Map().Values) chosen by a double click; -1 when none was.
  int Chosen() const { return chosen_; }
  // Sorts the region table by a column (as a click on its header does); a second call on the
  // same column reverses the order.
  void Sort_Regions(int col);
  // The value shown in a data row of the region table.
  int Region_Value(int row) const;

  TMap_Picture* PB_Input = nullptr;
  TMap_Picture* PB_Output = nullptr;
  QLabel* L_Input = nullptr;
  QLabel* L_Output = nullptr;
  QLabel* L_Regions = nullptr;
  QLabel* L_Findings = nullptr;
  QLabel* L_Hint = nullptr;
  QWidget* P_Legend = nullptr;
  TEdit_Grid* SG_Regions = nullptr;
  QListWidget* LB_Findings = nullptr;
  QPushButton* Btn_Close = nullptr;

 private:
  void Show_Regions();
  void Choose(std::size_t value);
  // Outlines the region of a table row in its picture and scrolls it into view.
  void Highlight_Row(int row);

  TMemory_Map map_;
  std::function<bool(const TMap_Value&)> selectable_;
  std::vector<std::size_t> order_;  // region indices in table order
  int sort_col_ = -1;
  bool sort_down_ = false;
  int chosen_ = -1;
  std::vector<QLabel*> legend_;
  QScrollArea* areas_[2] = {nullptr, nullptr};
};

}  // namespace cfq
