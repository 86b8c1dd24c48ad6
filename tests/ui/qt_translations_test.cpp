/*
 * Checks that choosing an interface language loads the toolkit's own translations for it, and that
 * the shipped language names map to locale codes. The first test is skipped when the German
 * toolkit catalogue is not installed. Use_Qt_Translations returns false for English and for an
 * unknown name, and after either call the Yes text is back to the untranslated one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <filesystem>

#include "lang/language_files.h"
#include "ui/qt_translations.h"

namespace cfq {
namespace {

// The Yes of a message box follows the chosen language, and goes back with it.
TEST(Qt_Translations, MessageBoxButtonsFollowTheLanguage) {
  const std::filesystem::path qm =
      std::filesystem::path(QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString()) / "qtbase_de.qm";
  if (!std::filesystem::exists(qm)) GTEST_SKIP() << "the toolkit's translations are not installed (scripts/setup)";
  const auto yes = [] { return QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString(); };
  ASSERT_TRUE(Use_Qt_Translations("Deutsch"));
  EXPECT_EQ(yes(), "&Ja");
  ASSERT_TRUE(Use_Qt_Translations("Italiano"));
  EXPECT_EQ(yes(), "&S\xC3\xAC");
  EXPECT_FALSE(Use_Qt_Translations("English"));
  EXPECT_EQ(yes(), "&Yes");
  EXPECT_FALSE(Use_Qt_Translations("Klingon"));
  EXPECT_EQ(yes(), "&Yes");
}

TEST(Qt_Translations, ShippedLanguagesMapToTheirLocales) {
  EXPECT_EQ(Language_Locale("Italiano"), "it");
  EXPECT_EQ(Language_Locale("Deutsch"), "de");
  EXPECT_EQ(Language_Locale("English"), "en");
  EXPECT_EQ(Language_Locale("Mine"), "");
}

}  // namespace
}  // namespace cfq
