#pragma once
// Base of every dialog: a fixed-size modal window created once at start, with the title
// panel that shows the software code and the dialog's description.

#include <QDialog>
#include <QLabel>
#include <QPushButton>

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

  // The title panel P_Title across the top: L_SW_Code (the software code) and L_SW_Desc,
  // whose text Set_Lang fills.
  void Build_Title_Panel(int width, int height = 56);

  QWidget* P_Title = nullptr;
  QLabel* L_SW_Code = nullptr;
  QLabel* L_SW_Desc = nullptr;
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
