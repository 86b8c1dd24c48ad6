#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "support/qt_test_support.h"
#include "ui/qt_prompter.h"

namespace cfq {
namespace {

// Enter in a box asked with No as default answers No; without a default Enter keeps Qt's choice.
TEST(Message_Box_Prompter, EnterPressesTheNamedDefault) {
  TMessage_Box_Prompter boxes;
  TAnswer answer = TAnswer::Ok;
  bool no_is_default = false;
  test::With_Modal([&] { answer = boxes.Ask_With_Default(TPrompt_Icon::Warning, TPrompt_Buttons::Yes_No, "Replace?",
                                                         TAnswer::No); },
                   [&](QDialog& d) {
                     auto& box = static_cast<QMessageBox&>(d);
                     no_is_default = box.defaultButton() == box.button(QMessageBox::No);
                     QTest::keyClick(&box, Qt::Key_Return);
                   });
  EXPECT_TRUE(no_is_default);
  EXPECT_EQ(answer, TAnswer::No);
}

}  // namespace
}  // namespace cfq
