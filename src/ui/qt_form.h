#pragma once
// Base of every dialog: a modal window created once at start, with the title panel that
// shows the software code and the dialog's description. Its size and position are kept from
// one showing to the next within a run.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <vector>

namespace cfq {

class TForm : public QDialog {
  Q_OBJECT

 public:
  // `object_name` is the form's name without the leading "T" (e.g. "FParGen").
  TForm(QWidget* parent, const char* object_name);

  // Takes every caption, hint and header of the window from the message table again.
  virtual void Set_Lang() {}

 protected:
  // Fixes the client area to `width` by `height`.
  void Set_Client_Size(int width, int height);
  // Opens at `width` by `height`, its smallest size, and can be resized and maximised; the
  // anchored children follow (see Anchor).
  void Set_Resizable_Client_Size(int width, int height);
  // How a child placed for the smallest size follows a larger window: it moves right by
  // `move_x` and widens by `grow_x` times the extra width, and likewise for the height.
  void Anchor(QWidget* child, double move_x, double grow_x, double move_y, double grow_y);
  // Places a child as it is at the smallest size; an anchored child then follows the
  // present size as before.
  void Place(QWidget* child, const QRect& base);

  void resizeEvent(QResizeEvent* event) override;

 public:
  void setVisible(bool visible) override;

 protected:

  // The title panel P_Title across the top: L_SW_Code (the software code) and L_SW_Desc,
  // whose text Set_Lang fills.
  void Build_Title_Panel(int width, int height = 56);

  QWidget* P_Title = nullptr;
  QLabel* L_SW_Code = nullptr;
  QLabel* L_SW_Desc = nullptr;

 private:
  void Apply_Anchors();
  struct TAnchor {
    QPointer<QWidget> child;
    QRect base;
    double move_x, grow_x, move_y, grow_y;
  };
  std::vector<TAnchor> anchors_;
  QSize base_size_;
  // Where the last showing left the window.
  QRect normal_geometry_;
  bool maximized_ = false;
  bool placed_ = false;
};

// A label that reports clicks (web addresses, pictures that open a page).
class TClick_Label : public QLabel {
  Q_OBJECT

 public:
  explicit TClick_Label(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The width a label, push button, check box or radio button needs to show its whole text in
// the font it is drawn with; its present width when that is enough already.
int Fitting_Width(const QWidget* w);

// A named push button that leaves the Enter key to the dialog.
QPushButton* New_Button(QWidget* parent, const char* name);
// A named label, bold for the titles above grids.
QLabel* New_Label(QWidget* parent, const char* name, bool bold = false);

// Colours and fonts shared by the main window and the dialogs.
void Style_Title_Panel(QWidget* panel);
void Style_Code_Label(QLabel* label, int point_size);
// Blue and underlined, as a web address.
void Style_Link_Label(QLabel* label);

}  // namespace cfq
