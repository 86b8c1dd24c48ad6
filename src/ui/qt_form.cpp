/*
 * Gives dialogs a base client size; children registered with Anchor keep the rectangle they had
 * when anchored and, on each resize, move and stretch by fractions of the growth past that size.
 * setVisible saves geometry and maximised state on hide and restores them on the next show.
 * Fitting_Width compares the width of a label's or button's text with the room its style gives it.
 */
#include "ui/qt_form.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "common/sw_info.h"
#include "ui/qt_text.h"

namespace cfq {

// Starts as a fixed-size modal dialog; Set_Resizable_Client_Size drops the fixed-size hint.
TForm::TForm(QWidget* parent, const char* object_name)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(object_name);
  setModal(true);
}

// Recording the base size enables Apply_Anchors; with the size fixed, the growth it applies stays
// zero.
void TForm::Set_Client_Size(int width, int height) {
  base_size_ = QSize(width, height);
  setFixedSize(width, height);
}

void TForm::Set_Resizable_Client_Size(int width, int height) {
  base_size_ = QSize(width, height);
  setWindowFlags((windowFlags() & ~Qt::MSWindowsFixedSizeDialogHint) | Qt::WindowMaximizeButtonHint);
  setMinimumSize(width, height);
  // Lifts any limit left by an earlier Set_Client_Size.
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(width, height);
  setSizeGripEnabled(true);
}

void TForm::Anchor(QWidget* child, double move_x, double grow_x, double move_y, double grow_y) {
  if (!child) return;
  // The child's present geometry becomes its base, so it must already sit where it belongs at the
  // smallest size.
  anchors_.push_back({child, child->geometry(), move_x, grow_x, move_y, grow_y});
}

void TForm::Place(QWidget* child, const QRect& base) {
  for (TAnchor& a : anchors_)
    if (a.child == child) a.base = base;
  child->setGeometry(base);
  Apply_Anchors();
}

void TForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Apply_Anchors();
}

void TForm::Apply_Anchors() {
  if (!base_size_.isValid()) return;
  // Growth only: a smaller window leaves children at their base. Example: base 400 wide, window
  // 600, dx 200; move_x 0.5 and grow_x 0.5 shift the child 100 right and widen it by 100.
  const int dx = std::max(0, width() - base_size_.width());
  const int dy = std::max(0, height() - base_size_.height());
  for (const TAnchor& a : anchors_) {
    // QPointer is null once the child is deleted; such entries are skipped, not removed.
    if (!a.child) continue;
    const int x = a.base.x() + qRound(a.move_x * dx), y = a.base.y() + qRound(a.move_y * dy);
    a.child->setGeometry(x, y, a.base.width() + qRound(a.grow_x * dx), a.base.height() + qRound(a.grow_y * dy));
  }
}

void TForm::setVisible(bool visible) {
  // The window reopens where and as large as the user left it; letting the window system
  // place it again moved it down by its frame on every second showing.
  if (visible && !isVisible() && placed_) {
    setGeometry(normal_geometry_);
    if (maximized_) setWindowState(windowState() | Qt::WindowMaximized);
  }
  if (!visible && isVisible()) {
    maximized_ = isMaximized();
    // The unmaximised rectangle is kept even while maximised, so the next show restores both size
    // and state.
    normal_geometry_ = maximized_ ? normalGeometry() : geometry();
    // Before the first hide nothing is restored and the window system places the form.
    placed_ = normal_geometry_.isValid();
  }
  QDialog::setVisible(visible);
}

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
  // These widen with the window but never move.
  for (QWidget* w : {P_Title, static_cast<QWidget*>(L_SW_Code), static_cast<QWidget*>(L_SW_Desc)}) Anchor(w, 0, 1, 0, 0);
}

void TClick_Label::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left release over the label counts, so dragging off cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
  QLabel::mouseReleaseEvent(event);
}

int Fitting_Width(const QWidget* w) {
  // Mnemonic ampersands are dropped before measuring; an escaped "&&" keeps one "&".
  auto text_width = [w](QString text) {
    text.remove(QRegularExpression("&(?!&)"));  // mnemonic marks are not drawn
    return w->fontMetrics().horizontalAdvance(text);
  };
  if (const auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty() || l->wordWrap()) return w->width();
    // Example: a 100-pixel label with no margin or indent and text 130 wide returns 100 + 30 =
    // 130.
    const int available = l->contentsRect().width() - 2 * l->margin() - std::max(l->indent(), 0);
    return w->width() + std::max(0, text_width(l->text()) - available);
  }
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  if (!b || b->text().isEmpty()) return w->width();
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<const QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
  int needed = text_width(b->text());
  // An icon adds its width plus a 4-pixel gap.
  if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
  const int available = b->style()->subElementRect(contents, &opt, b).width();
  return w->width() + std::max(0, needed - available);
}

QPushButton* New_Button(QWidget* parent, const char* name) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  // Not auto-default, so a focused button does not take the Enter key.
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
