#include "ui/qt_category_panels.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace cfq {

namespace {
constexpr int kHeader_Height = 26;
}

int TCategory_Panel::Header_Height() { return kHeader_Height; }

TCategory_Panel::TCategory_Panel(QWidget* parent, const char* object_name) : QWidget(parent) {
  setObjectName(object_name);
  header_ = new QToolButton(this);
  header_->setObjectName(QString(object_name) + "_Header");
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setLayoutDirection(Qt::RightToLeft);  // the chevron stands at the right
  header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  header_->setFixedHeight(kHeader_Height);
  header_->setAutoRaise(true);
  QFont f = header_->font();
  f.setBold(true);
  header_->setFont(f);
  content_ = new QWidget(this);
  content_->setObjectName(QString(object_name) + "_Content");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(content_);
  connect(header_, &QToolButton::clicked, this, [this] { Set_Expanded(!expanded_); });
  Set_Expanded(true);
}

void TCategory_Panel::Set_Title(const QString& title) { header_->setText(title); }
QString TCategory_Panel::Title() const { return header_->text(); }

void TCategory_Panel::Set_Content_Height(int height) {
  content_height_ = height;
  content_->setFixedHeight(height);
  setFixedHeight(expanded_ ? kHeader_Height + height : kHeader_Height);
}

void TCategory_Panel::Set_Expanded(bool expanded) {
  expanded_ = expanded;
  header_->setArrowType(expanded ? Qt::DownArrow : Qt::LeftArrow);
  content_->setVisible(expanded);
  setFixedHeight(expanded ? kHeader_Height + content_height_ : kHeader_Height);
}

TCategory_Panel_Group::TCategory_Panel_Group(QWidget* parent, const char* object_name) : QScrollArea(parent) {
  setObjectName(object_name);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  inner_ = new QWidget(this);
  layout_ = new QVBoxLayout(inner_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addStretch(1);
  setWidget(inner_);
  verticalScrollBar()->setSingleStep(16);
}

void TCategory_Panel_Group::Add_Panel(TCategory_Panel* panel) {
  panel->setParent(inner_);
  layout_->insertWidget(layout_->count() - 1, panel);
}

}  // namespace cfq
