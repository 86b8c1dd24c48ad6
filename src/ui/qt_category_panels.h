#pragma once
// A vertically scrolling group of collapsible category panels: each panel has a header
// with its title and a chevron, and a content area whose controls are placed by the form.

#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace cfq {

class TCategory_Panel : public QWidget {
  Q_OBJECT

 public:
  TCategory_Panel(QWidget* parent, const char* object_name);

  // The area the form puts its controls on; positions are relative to it.
  QWidget* Content() const { return content_; }
  void Set_Title(const QString& title);
  QString Title() const;
  // Fixes the content height; the panel is the header plus this when expanded.
  void Set_Content_Height(int height);
  void Set_Expanded(bool expanded);
  bool Expanded() const { return expanded_; }
  // The chevron at the right of the header; a click anywhere on the header toggles too.
  QToolButton* Header() const { return chevron_; }

  static int Header_Height();

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;

  QWidget* header_;
  QLabel* title_;
  QToolButton* chevron_;
  QWidget* content_;
  bool expanded_ = true;
  int content_height_ = 0;
};

class TCategory_Panel_Group : public QScrollArea {
  Q_OBJECT

 public:
  TCategory_Panel_Group(QWidget* parent, const char* object_name);
  // Appends `panel` below the panels already stacked.
  void Add_Panel(TCategory_Panel* panel);

 private:
  QWidget* inner_;
  QVBoxLayout* layout_;
};

}  // namespace cfq
