#pragma once
// Dialog that lists the project folders and lets the user pick the one to open.

#include <QListWidget>
#include <QPushButton>
#include <string>
#include <vector>

#include "ui/qt_form.h"

namespace cfq {

class TFOpenConf : public TForm {
  Q_OBJECT

 public:
  explicit TFOpenConf(QWidget* parent);

  void Set_Lang() override;
  // Lists the projects and preselects the open one (else the first).
  void FormShow();
  void Load_Existing_Configuration();
  void ListBox1Click(int index);

  QLabel* Label1;
  QListWidget* ListBox1;
  QPushButton* Btn_OK;
  QPushButton* Btn_Cancel;

  std::vector<std::string> SL;  // project folder names, in list order
  std::string Name_Conf;        // the chosen project; empty: none

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace cfq
