/*
 * Draws the logo and builds the About dialog at fixed positions: the logo, a title, a description,
 * three caption-value rows, the maker's web address and an OK button. OK accepts the dialog. A
 * click on the logo or on the address opens the maker's home page through Shell_Open.
 */
#include "app/qt_about.h"

#include <QPainter>

#include "common/maker_web.h"
#include "ui/qt_shell.h"
#include "ui/qt_text.h"

namespace cfq {

// Every measure scales with size. At 88 pixels the corner radius is 11, the pen about 6.3 wide,
// the offset a 15.84 and the square side b 36.96.
QPixmap Logo_Picture(int size) {
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1f, 0x3b, 0x63));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, size, size), size / 8.0, size / 8.0);
  // Two interlocking squares: the converter's two networks.
  QPen pen(QColor(0xf2, 0xa9, 0x00), size / 14.0);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double a = size * 0.18;
  const double b = size * 0.42;
  p.drawRect(QRectF(a, a, b, b));
  pen.setColor(Qt::white);
  p.setPen(pen);
  // The second square mirrors the first toward the bottom-right corner. At 88 pixels the first
  // spans 15.84 to 52.8 and the second 35.2 to 72.16, so they overlap in the middle.
  p.drawRect(QRectF(size - a - b, size - a - b, b, b));
  return pix;
}

TFAbout::TFAbout(QWidget* parent) : TForm(parent, "FAbout") {
  Set_Client_Size(425, 148);
  setWindowTitle(QStringLiteral("About"));
  Image1 = new TClick_Label(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(8, 8, 88, 88);
  Image1->setPixmap(Logo_Picture(88));

  auto add_label = [this](const char* name, const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setGeometry(x, y, w, 18);
    return l;
  };
  // The title is two points above the dialog's font size.
  Style_Code_Label(add_label("L_Title", QStringLiteral("Software Tessel "), 106, 8, 311), font().pointSize() + 2);
  QLabel* desc = add_label("L_SW_Desc", To_Q(SW_Desc), 106, 30, 315);
  QFont small = desc->font();
  // The description is drawn at 90 percent of its font size.
  small.setPointSizeF(small.pointSizeF() * 0.9);
  desc->setFont(small);
  add_label("L_Version", QStringLiteral("Version :"), 106, 52, 120);
  add_label("L_Version_Value", To_Q(SW_Version), 234, 52, 160);
  add_label("L_Code", QStringLiteral("Software Code : "), 106, 70, 120);
  add_label("L_Code_Value", To_Q(SW_Code), 234, 70, 160);
  add_label("L_Doc", QStringLiteral("Document Code :"), 106, 88, 120);
  add_label("L_Doc_Value", To_Q(SW_Document_Code), 234, 88, 160);

  LL_Web = new TClick_Label(this);
  LL_Web->setObjectName("LL_Web");
  LL_Web->setText(To_Q(Maker_Web_Address));
  Style_Link_Label(LL_Web);
  LL_Web->setGeometry(106, 116, 200, 18);
  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName("Btn_OK");
  Btn_OK->setGeometry(340, 112, 75, 28);
  Btn_OK->setDefault(true);

  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  // The logo and the address open the same page.
  connect(Image1, &TClick_Label::Clicked, this, [] { Shell_Open(Maker_Home_Page_Url()); });
  connect(LL_Web, &TClick_Label::Clicked, this, [] { Shell_Open(Maker_Home_Page_Url()); });
}

}  // namespace cfq
