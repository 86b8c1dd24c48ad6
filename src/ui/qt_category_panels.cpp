/*
 * Implements collapsible panels: a clickable header bar, with a bold title and an arrow button,
 * above a content widget, plus a scroll area that stacks such panels. Clicking the header or the
 * arrow calls Set_Expanded. Set_Expanded shows or hides the content and fixes the panel's height
 * to the header alone or to the header plus the height given to Set_Content_Height.
 * TCategory_Panel_Group keeps a stretch as the last layout item, and Add_Panel inserts each panel
 * before it, so the panels pack at the top.
 */
#include "ui/qt_category_panels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace cfq {

namespace {
constexpr int kHeader_Height = 26;
}

int TCategory_Panel::Header_Height() { return kHeader_Height; }

// The header has a fixed height so collapsed panels line up. The event filter installed on header_
// turns a click on the bar into a toggle.
TCategory_Panel::TCategory_Panel(QWidget* parent, const char* object_name) : QWidget(parent) {
  setObjectName(object_name);
  header_ = new QWidget(this);
  header_->setObjectName(QString(object_name) + "_Header");
  header_->setFixedHeight(kHeader_Height);
  header_->setAutoFillBackground(true);
  header_->setBackgroundRole(QPalette::Mid);
  header_->setCursor(Qt::PointingHandCursor);
  header_->installEventFilter(this);
  title_ = new QLabel(header_);
  QFont f = title_->font();
  f.setBold(true);
  title_->setFont(f);
  chevron_ = new QToolButton(header_);
  chevron_->setAutoRaise(true);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(8, 0, 4, 0);
  row->addWidget(title_);
  row->addStretch(1);
  row->addWidget(chevron_);
  content_ = new QWidget(this);
  content_->setObjectName(QString(object_name) + "_Content");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(content_);
  connect(chevron_, &QToolButton::clicked, this, [this] { Set_Expanded(!expanded_); });
  // Starts expanded. Until Set_Content_Height is called, the expanded height uses
  // content_height_'s initial value.
  Set_Expanded(true);
}

bool TCategory_Panel::eventFilter(QObject* watched, QEvent* event) {
  // The panel toggles on button release rather than press and consumes the event. Other events go
  // on to QWidget.
  if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
    Set_Expanded(!expanded_);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TCategory_Panel::Set_Title(const QString& title) { title_->setText(title); }
QString TCategory_Panel::Title() const { return title_->text(); }

// The height is stored even while the panel is collapsed, so the next expand uses it. Example: a
// content height of 200 gives 226 expanded and 26 collapsed.
void TCategory_Panel::Set_Content_Height(int height) {
  content_height_ = height;
  content_->setFixedHeight(height);
  setFixedHeight(expanded_ ? kHeader_Height + height : kHeader_Height);
}

void TCategory_Panel::Set_Expanded(bool expanded) {
  expanded_ = expanded;
  chevron_->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
  content_->setVisible(expanded);
  // setFixedHeight sets both the minimum and the maximum height, so a layout cannot stretch the
  // panel beyond these heights.
  setFixedHeight(expanded ? kHeader_Height + content_height_ : kHeader_Height);
}

TCategory_Panel_Group::TCategory_Panel_Group(QWidget* parent, const char* object_name) : QScrollArea(parent) {
  setObjectName(object_name);
  setWidgetResizable(true);
  // widgetResizable makes inner_ follow the viewport, so with the horizontal bar off the panels
  // take the visible width.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  inner_ = new QWidget(this);
  layout_ = new QVBoxLayout(inner_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // The trailing stretch absorbs spare height so the panels stay at the top.
  layout_->addStretch(1);
  setWidget(inner_);
  verticalScrollBar()->setSingleStep(16);
}

void TCategory_Panel_Group::Add_Panel(TCategory_Panel* panel) {
  panel->setParent(inner_);
  // count() - 1 is the stretch's index, so each new panel goes after the earlier panels and before
  // the stretch.
  layout_->insertWidget(layout_->count() - 1, panel);
}

}  // namespace cfq
