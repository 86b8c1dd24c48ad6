// GUI tests need a QApplication; they run headless on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "lang/message_table.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Dialogs take their texts while they are built, as at program start.
  cfq::Build_Message_Table();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
