#pragma once
// Dialog that creates a new project folder and opens it.

#include <QLineEdit>
#include <QPushButton>

#include "ui/qt_form.h"

namespace cfq {

class TFNew_Project : public TForm {
  Q_OBJECT

 public:
  explicit TFNew_Project(QWidget* parent);

  void Set_Lang() override;
  // Empties the name field and gives it the focus.
  void FormShow();
  // Creates the project named in E_New_Proj; closes with OK once it is open.
  void Btn_OKClick();

  QLabel* Label1;
  QLineEdit* E_New_Proj;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace cfq
