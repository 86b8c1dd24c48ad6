#include "ui/qt_form.h"

#include <QMouseEvent>

#include "common/sw_info.h"
#include "ui/qt_text.h"

namespace cfq {

TForm::TForm(QWidget* parent, const char* object_name)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(object_name);
  setModal(true);
}

void TForm::Set_Client_Size(int width, int height) { setFixedSize(width, height); }

void TForm::Build_Title_Panel(int width, int height) {
  P_Title = new QWidget(this);
  P_Title->setObjectName("P_Title");
  P_Title->setGeometry(0, 0, width, height);
  Style_Title_Panel(P_Title);
  L_SW_Code = new QLabel(To_Q(SW_Code), P_Title);
  L_SW_Code->setObjectName("L_SW_Code");
  Style_Code_Label(L_SW_Code, 14);
  L_SW_Code->setGeometry(10, 4, width - 20, 26);
  L_SW_Desc = new QLabel(P_Title);
  L_SW_Desc->setObjectName("L_SW_Desc");
  L_SW_Desc->setGeometry(10, 30, width - 20, height - 32);
}

void TClick_Label::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
  QLabel::mouseReleaseEvent(event);
}

QPushButton* New_Button(QWidget* parent, const char* name) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

QLabel* New_Label(QWidget* parent, const char* name, bool bold) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}

void Style_Title_Panel(QWidget* panel) {
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(0x1f, 0x3b, 0x63));
  pal.setColor(QPalette::WindowText, Qt::white);
  panel->setPalette(pal);
}

void Style_Code_Label(QLabel* label, int point_size) {
  QFont f = label->font();
  f.setBold(true);
  f.setPointSize(point_size);
  label->setFont(f);
}

void Style_Link_Label(QLabel* label) {
  QFont f = label->font();
  f.setUnderline(true);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor(0x00, 0x4c, 0xb0));
  label->setPalette(pal);
}

}  // namespace cfq
