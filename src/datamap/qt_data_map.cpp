/*
 * Draws the two data arrays of a memory map as bit pictures and lists the map's regions and
 * findings in one dialog. TMap_Picture keeps a pointer to the map that the dialog owns, plus its
 * own per-bit summary from Map_Bits. It paints runs of alike-coloured bits strip by strip,
 * outlines one highlighted bit range, and answers tooltips with every region that covers the
 * hovered bit. TFData_Map holds the map, an order vector of region indices that the table shows
 * and re-sorts, and a selectable predicate. Set_Map has to run before the pictures, the table or a
 * double click can show or choose anything. A double click on a region row, or on a finding that
 * names a value, goes through Choose, which accepts the dialog only when the predicate approves
 * and leaves the value index in chosen_.
 */
#include "datamap/qt_data_map.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <algorithm>
#include <tuple>

#include "ui/qt_text.h"

namespace cfq {

namespace {

constexpr int kClient_Width = 1260;
constexpr int kClient_Height = 780;
constexpr int kTitle_Height = 56;
// 2000 / 16 = 125 strips of 128 bits each.
constexpr int kStrips = kMap_Array_Bytes / kMap_Strip_Bytes;
constexpr int kStrip_Bits = kMap_Strip_Bytes * 8;
constexpr int kLabel_Width = 34;
// Two pixels a bit and twelve a strip keep single bits visible; the picture scrolls.
constexpr int kPicture_Width = kLabel_Width + kStrip_Bits * 2;
// 125 strips of 12 pixels make the picture 1500 pixels tall, taller than its scroll area.
constexpr int kStrip_Height = 12;

// Region table columns.
constexpr int G_Array = 1, G_Byte = 2, G_Bit = 3, G_Bits = 4, G_Last = 5, G_Source = 6, G_Owner = 7, G_Mnemonic = 8;
// Column 0 holds the row numbers under an "N" header, so data columns run from 1 to 8.
constexpr int kRegion_Columns = 9;

QColor Colour(TMap_Paint paint) { return QColor(Paint_Colour(paint)); }

}  // namespace

// ---- the picture --------------------------------------------------------------------------------

TMap_Picture::TMap_Picture(QWidget* parent, const char* name, TMap_Array array) : QWidget(parent), array_(array) {
  setObjectName(name);
  setMouseTracking(true);
}

void TMap_Picture::Set_Map(const TMemory_Map* map) {
  map_ = map;
  // The bit summary is rebuilt here and the old highlight dropped, because the previous region may
  // not exist in the new map; the map pointer must outlive this widget's use of it, since tooltips
  // read its regions.
  bits_ = map ? Map_Bits(*map, array_) : std::vector<TMap_Bit>();
  highlight_first_ = highlight_end_ = 0;
  update();
}

void TMap_Picture::Set_Highlight(std::int64_t first, std::int64_t end) {
  // Clamped to [0, 16000) bits: a region whose End_Bit passes the array's end is outlined only up
  // to the last cell.
  highlight_first_ = std::max<std::int64_t>(first, 0);
  highlight_end_ = std::min<std::int64_t>(end, std::int64_t{kMap_Array_Bytes} * 8);
  update();
}

int TMap_Picture::Strip_Y(int byte) const {
  const QRect r = Strips_Rect();
  // The strip index is clamped to 0..124, so a byte past the array lands on the last strip; for
  // example, byte 35 is strip 2, which at 1500 pixels high sits 2 * 1500 / 125 = 24 pixels below
  // the top.
  return r.top() + std::clamp(byte / kMap_Strip_Bytes, 0, kStrips - 1) * r.height() / kStrips;
}

QRect TMap_Picture::Strips_Rect() const { return QRect(kLabel_Width, 0, width() - kLabel_Width, height()); }

bool TMap_Picture::Bit_At(const QPoint& point, int& byte, int& bit) const {
  const QRect r = Strips_Rect();
  // Also false when the widget has no area, which keeps the divisions below from dividing by zero.
  if (!r.contains(point) || r.width() <= 0 || r.height() <= 0) return false;
  const int strip = std::min(kStrips - 1, (point.y() - r.top()) * kStrips / r.height());
  // Proportional mapping with min guarding the edge pixel: with the 256-pixel strip area, x = 34 +
  // 100 gives cell 100 * 128 / 256 = 50, which is byte strip * 16 + 6, bit 2.
  const int cell = std::min(kStrip_Bits - 1, (point.x() - r.left()) * kStrip_Bits / r.width());
  byte = strip * kMap_Strip_Bytes + cell / 8;
  bit = cell % 8;
  return true;
}

void TMap_Picture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = Strips_Rect();
  // The background comes first, then the free bytes, then used runs on top, so free space never
  // hides a used bit.
  p.fillRect(rect(), palette().window());
  const double cell_w = static_cast<double>(r.width()) / kStrip_Bits;
  const double strip_h = static_cast<double>(r.height()) / kStrips;
  // Free bytes alternate two greys, so byte boundaries show without covering any bit.
  const QColor free = Colour(TMap_Paint::Free), free_odd = free.darker(108);
  for (int byte = 0; byte < kMap_Strip_Bytes; ++byte)
    p.fillRect(QRectF(r.left() + byte * 8 * cell_w, r.top(), 8 * cell_w, r.height()), byte % 2 ? free_odd : free);
  // With no map, bits_ is empty and only the grey free pattern is drawn.
  if (bits_.size() == static_cast<std::size_t>(kMap_Array_Bytes) * 8) {
    for (int strip = 0; strip < kStrips; ++strip) {
      const double y = r.top() + strip * strip_h;
      int b = 0;
      // One rectangle per run of bits painted alike.
      while (b < kStrip_Bits) {
        // Index of this strip's first bit in bits_.
        const std::size_t at = static_cast<std::size_t>(strip * kStrip_Bits);
        const TMap_Paint paint = Bit_Paint(bits_[at + static_cast<std::size_t>(b)], array_);
        int e = b + 1;
        while (e < kStrip_Bits && Bit_Paint(bits_[at + static_cast<std::size_t>(e)], array_) == paint) ++e;
        if (paint != TMap_Paint::Free)
          p.fillRect(QRectF(r.left() + b * cell_w, y, (e - b) * cell_w, std::max(strip_h - 1.0, 1.0)), Colour(paint));
        b = e;
      }
    }
  }
  // Strips in between the gaps of the painted runs; every fourth strip its first byte as a label.
  p.setPen(palette().window().color());
  // Separators are drawn in the window colour just above each strip from the second on.
  for (int strip = 1; strip < kStrips; ++strip) {
    const double y = r.top() + strip * strip_h - 0.5;
    p.drawLine(QPointF(r.left(), y), QPointF(r.right() + 1, y));
  }
  // The chosen region: an outline around its bits, strip by strip.
  if (highlight_end_ > highlight_first_) {
    p.setPen(QPen(palette().windowText().color(), 1.5));
    p.setBrush(Qt::NoBrush);
    // A region that crosses strips is split at strip ends; bits 120 to 140 give one rectangle for
    // bits 120..127 of strip 0 and one for bits 0..11 of strip 1.
    for (std::int64_t b = highlight_first_; b < highlight_end_;) {
      const std::int64_t strip = b / kStrip_Bits;
      const std::int64_t end = std::min(highlight_end_, (strip + 1) * kStrip_Bits);
      const double x = r.left() + static_cast<double>(b - strip * kStrip_Bits) * cell_w;
      p.drawRect(QRectF(x, r.top() + static_cast<double>(strip) * strip_h, static_cast<double>(end - b) * cell_w,
                        strip_h - 1.0));
      b = end;
    }
  }
  QFont f = font();
  f.setPointSizeF(7.5);
  p.setFont(f);
  p.setPen(palette().windowText().color());
  // Labels show the first byte of every fourth strip: 0, 64, 128 and so on.
  for (int strip = 0; strip < kStrips; strip += 4)
    p.drawText(QRectF(0, r.top() + strip * strip_h, kLabel_Width - 4, strip_h), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(strip * kMap_Strip_Bytes));
}

bool TMap_Picture::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QWidget::event(e);
  auto* help = static_cast<QHelpEvent*>(e);
  int byte = 0, bit = 0;
  // Returning true after hiding stops Qt from showing a default tooltip off the strips or without
  // a map.
  if (!map_ || !Bit_At(help->pos(), byte, bit)) {
    QToolTip::hideText();
    return true;
  }
  QString text = QMsg(2315) + " " + QString::number(byte) + ", " + QMsg(2316) + " " + QString::number(bit);
  const std::int64_t at = std::int64_t{byte} * 8 + bit;
  // Every region covering the bit is listed, so an overlapping bit names each of its owners.
  for (const TMap_Region& r : map_->Regions)
    if (r.Array == array_ && r.First_Bit() <= at && at < r.End_Bit())
      text += "\n" + To_Q(Value_Text(map_->Values[r.Value]));
  QToolTip::showText(help->globalPos(), text, this);
  return true;
}

// ---- the window ---------------------------------------------------------------------------------

TFData_Map::TFData_Map(QWidget* parent) : TForm(parent, "FData_Map") {
  Set_Client_Size(kClient_Width, kClient_Height);
  Build_Title_Panel(kClient_Width, kTitle_Height);

  // Pictures start 28 pixels below the title and leave 62 pixels at the bottom for the legend and
  // buttons: 780 - 84 - 62 = 634.
  const int top = kTitle_Height + 28, picture_h = kClient_Height - top - 62;
  // The scroll area is 20 pixels wider than the 290-pixel picture to room its vertical scroll bar;
  // the output area starts at 8 + 310 + 8 = 326.
  const int area_w = kPicture_Width + 20, output_x = 8 + area_w + 8;
  L_Input = New_Label(this, "L_Input", true);
  L_Input->setGeometry(8, kTitle_Height + 6, area_w, 20);
  L_Output = New_Label(this, "L_Output", true);
  L_Output->setGeometry(output_x, kTitle_Height + 6, area_w, 20);
  int x_area = 8;
  for (auto [picture, name, area_name, array] :
       {std::tuple{&PB_Input, "PB_Input", "SB_Input", TMap_Array::Input},
        std::tuple{&PB_Output, "PB_Output", "SB_Output", TMap_Array::Output}}) {
    auto* area = new QScrollArea(this);
    area->setObjectName(area_name);
    area->setGeometry(x_area, top, area_w, picture_h);
    // No horizontal bar is needed, since the area's extra width covers the vertical bar.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    *picture = new TMap_Picture(area, name, array);
    (*picture)->setFixedSize(kPicture_Width, kStrips * kStrip_Height);
    area->setWidget(*picture);
    // Highlight_Row scrolls through areas_ by this index: 0 input, 1 output.
    areas_[array == TMap_Array::Input ? 0 : 1] = area;
    x_area = output_x;
  }

  P_Legend = new QWidget(this);
  P_Legend->setObjectName("P_Legend");
  P_Legend->setGeometry(8, top + picture_h + 8, output_x + area_w - 8, 44);
  const std::pair<TMap_Paint, int> legend[] = {{TMap_Paint::EtherCAT, 2310}, {TMap_Paint::CoE, 2311},
                                               {TMap_Paint::Modbus, 2312},   {TMap_Paint::Overlap, 2313},
                                               {TMap_Paint::Shared, 2347},   {TMap_Paint::Free, 2346}};
  int i = 0;
  for (const auto& [paint, message] : legend) {
    // Two rows of three entries, 210 pixels apart.
    const int x = (i % 3) * 210, y = (i / 3) * 22;
    auto* swatch = new QLabel(P_Legend);
    swatch->setGeometry(x + 4, y + 3, 14, 14);
    swatch->setStyleSheet(QString("background: %1; border: 1px solid #888;").arg(Paint_Colour(paint)));
    auto* text = new QLabel(P_Legend);
    text->setGeometry(x + 24, y, 180, 20);
    // The message number rides on the label so Set_Lang can fetch its text again in another
    // language.
    text->setProperty("message", message);
    legend_.push_back(text);
    ++i;
  }

  // The table and findings take the right-hand column: from 326 + 310 + 12 = 648 to 8 pixels
  // before the window's edge.
  const int right = output_x + area_w + 12, right_w = kClient_Width - right - 8;
  L_Regions = New_Label(this, "L_Regions", true);
  L_Regions->setGeometry(right, kTitle_Height + 6, right_w, 20);
  SG_Regions = new TEdit_Grid(this, "SG_Regions", kRegion_Columns, 2);
  SG_Regions->setGeometry(right, top, right_w, 360);
  for (int c = 0; c < kRegion_Columns; ++c) SG_Regions->Set_Column_Kind(c, TColumn_Kind::Read_Only);
  SG_Regions->Set_Row_Select(true);
  const int widths[kRegion_Columns] = {36, 52, 40, 58, 36, 64, 64, 360, 140};
  // Column 0 keeps the grid's default width.
  for (int c = 1; c < kRegion_Columns; ++c) SG_Regions->Set_Col_Width(c, widths[c]);
  connect(SG_Regions->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { Sort_Regions(section + 1); });
  connect(SG_Regions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { Highlight_Row(SG_Regions->Model().Grid_Row(current)); });
  connect(SG_Regions, &TEdit_Grid::Cell_Double_Clicked, this, [this](int row, int) {
    // Header rows give -1 and do nothing.
    const int v = Region_Value(row);
    if (v >= 0) Choose(static_cast<std::size_t>(v));
  });

  L_Findings = New_Label(this, "L_Findings", true);
  L_Findings->setGeometry(right, top + 368, right_w, 20);
  LB_Findings = new QListWidget(this);
  LB_Findings->setObjectName("LB_Findings");
  LB_Findings->setGeometry(right, top + 390, right_w, kClient_Height - top - 390 - 70);
  LB_Findings->setWordWrap(true);
  connect(LB_Findings, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The "no findings" placeholder item carries no index, so its data reads as 0 and the bound
    // check below turns it away when Findings is empty.
    const int f = item->data(Qt::UserRole).toInt();
    if (f < 0 || f >= static_cast<int>(map_.Findings.size())) return;
    const TMap_Finding& finding = map_.Findings[static_cast<std::size_t>(f)];
    // Findings that name no value do nothing on a double click.
    if (finding.A != TMap_Finding::kNone) Choose(finding.A);
  });

  L_Hint = New_Label(this, "L_Hint");
  L_Hint->setGeometry(right, kClient_Height - 66, right_w, 20);
  Btn_Close = New_Button(this, "Btn_Close");
  Btn_Close->setGeometry(kClient_Width - 108, kClient_Height - 40, 100, 28);
  // Closing rejects, so Chosen stays -1.
  connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
  // Called last, once every label and the grid exist.
  Set_Lang();
}

void TFData_Map::Set_Lang() {
  setWindowTitle(QMsg(2300));
  L_SW_Desc->setText(QMsg(2300));
  L_Input->setText(QMsg(2308));
  L_Output->setText(QMsg(2309));
  L_Regions->setText(QMsg(2324));
  L_Findings->setText(QMsg(2325));
  L_Hint->setText(QMsg(2348));
  Btn_Close->setText(QMsg(2352));
  for (QLabel* l : legend_) l->setText(QMsg(l->property("message").toInt()));
  SG_Regions->Set_Cell(0, 0, "N");
  const int headers[kRegion_Columns] = {0, 2314, 2315, 2316, 2317, 2318, 2319, 2320, 2321};
  for (int c = 1; c < kRegion_Columns; ++c) SG_Regions->Set_Cell(0, c, Msg(headers[c]));
  // Table texts such as array and source names come from the message table, so a shown map is
  // redrawn in the new language.
  if (!map_.Values.empty()) Show_Regions();
}

void TFData_Map::Set_Map(TMemory_Map map, std::function<bool(const TMap_Value&)> selectable) {
  map_ = std::move(map);
  selectable_ = std::move(selectable);
  // Identity order means the table starts in the map's region order, and with no sort column the
  // next header click sorts ascending.
  chosen_ = -1;
  sort_col_ = -1;
  sort_down_ = false;
  order_.resize(map_.Regions.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  // The pictures point at map_ itself, so they stay valid while the dialog lives and this member
  // is replaced only here.
  PB_Input->Set_Map(&map_);
  PB_Output->Set_Map(&map_);
  Show_Regions();

  LB_Findings->clear();
  // An empty list shows one informational item instead.
  if (map_.Findings.empty()) new QListWidgetItem(QMsg(2355), LB_Findings);
  for (std::size_t f = 0; f < map_.Findings.size(); ++f) {
    const TMap_Finding& finding = map_.Findings[f];
    auto* item = new QListWidgetItem(To_Q(Finding_Line(finding)), LB_Findings);
    item->setData(Qt::UserRole, static_cast<int>(f));
    // Errors take the overlap red; warnings a dark orange; information keeps the default colour.
    if (finding.Level == TFinding_Level::Error) item->setForeground(Colour(TMap_Paint::Overlap));
    else if (finding.Level == TFinding_Level::Warning) item->setForeground(QColor("#a15c00"));
  }
}

int TFData_Map::Region_Value(int row) const {
  // Data rows start at 1 because row 0 is the header.
  if (row < 1 || row > static_cast<int>(order_.size())) return -1;
  return static_cast<int>(map_.Regions[order_[static_cast<std::size_t>(row - 1)]].Value);
}

void TFData_Map::Show_Regions() {
  TGrid_Batch batch(SG_Regions->Model());
  // At least one data row always remains; it is cleared first so no old region lingers when the
  // map has none.
  SG_Regions->Set_Row_Count(std::max<int>(static_cast<int>(order_.size()), 1) + 1);
  for (int c = 1; c < kRegion_Columns; ++c) SG_Regions->Set_Cell(1, c, "");
  int row = 0;
  for (std::size_t i : order_) {
    const TMap_Region& r = map_.Regions[i];
    const TMap_Value& v = map_.Values[r.Value];
    ++row;
    SG_Regions->Set_Cell(row, G_Array, Array_Text(r.Array));
    SG_Regions->Set_Cell(row, G_Byte, std::to_string(r.Byte));
    SG_Regions->Set_Cell(row, G_Bit, std::to_string(r.Start_Bit));
    SG_Regions->Set_Cell(row, G_Bits, std::to_string(r.Bit_Len));
    SG_Regions->Set_Cell(row, G_Last, std::to_string(r.Last_Byte()));
    SG_Regions->Set_Cell(row, G_Source, Source_Text(v.Source));
    SG_Regions->Set_Cell(row, G_Owner, Value_Text(v));
    SG_Regions->Set_Cell(row, G_Mnemonic, v.Mnemonic);
  }
  SG_Regions->Number_Rows();
}

void TFData_Map::Sort_Regions(int col) {
  if (col < 0 || col >= kRegion_Columns) return;
  // Clicking the same column flips the direction; a new column always starts ascending.
  sort_down_ = col == sort_col_ ? !sort_down_ : false;
  sort_col_ = col;
  // Reset before the stable sort, so ties keep the map's order rather than the previous sort's.
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;  // ties keep the map's order
  auto number = [this, col](std::size_t i) -> std::int64_t {
    const TMap_Region& r = map_.Regions[i];
    switch (col) {
      case G_Byte: return r.Byte;
      case G_Bit: return r.Start_Bit;
      case G_Bits: return r.Bit_Len;
      case G_Last: return r.Last_Byte();
      case G_Array: return static_cast<std::int64_t>(r.Array);
      case G_Source: return static_cast<std::int64_t>(map_.Values[r.Value].Source);
      // Other columns fall back on the region index, that is, the map's order.
      default: return static_cast<std::int64_t>(i);
    }
  };
  auto text = [this, col](std::size_t i) {
    const TMap_Value& v = map_.Values[map_.Regions[i].Value];
    return col == G_Owner ? Value_Text(v) : v.Mnemonic;
  };
  const bool by_text = col == G_Owner || col == G_Mnemonic;
  std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    // Swapping the arguments sorts descending, and stable_sort still keeps equal items in the
    // map's order.
    if (sort_down_) std::swap(a, b);
    return by_text ? text(a) < text(b) : number(a) < number(b);
  });
  Show_Regions();
  Highlight_Row(0);  // the rows now hold other regions
}

void TFData_Map::Highlight_Row(int row) {
  // Both outlines are cleared first, so an invalid row leaves no outline at all.
  PB_Input->Set_Highlight(0, 0);
  PB_Output->Set_Highlight(0, 0);
  if (row < 1 || row > static_cast<int>(order_.size())) return;
  const TMap_Region& r = map_.Regions[order_[static_cast<std::size_t>(row - 1)]];
  const bool in = r.Array == TMap_Array::Input;
  TMap_Picture* picture = in ? PB_Input : PB_Output;
  picture->Set_Highlight(r.First_Bit(), r.End_Bit());
  // The 60-pixel margin keeps some strips around the chosen one in view.
  areas_[in ? 0 : 1]->ensureVisible(0, picture->Strip_Y(r.Byte), 0, 60);
}

void TFData_Map::Choose(std::size_t value) {
  // Nothing happens for an index past the values, without a predicate, or when the predicate
  // refuses the value.
  if (value >= map_.Values.size() || !selectable_ || !selectable_(map_.Values[value])) return;
  chosen_ = static_cast<int>(value);
  // Closes the dialog accepted; the caller then reads Chosen.
  accept();
}

}  // namespace cfq
