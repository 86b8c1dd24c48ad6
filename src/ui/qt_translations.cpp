/*
 * Installs the qtbase translator for a language and keeps it in a static pointer, so the next call
 * removes and deletes it first; a call for English, or one that fails, therefore also leaves no
 * earlier translation in place.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "lang/language_files.h"
#include "ui/qt_text.h"

namespace cfq {

bool Use_Qt_Translations(const std::string& language) {
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  const std::string locale = Language_Locale(language);
  // Without an application instance no translator can be installed.
  if (locale.empty() || locale == "en" || !QCoreApplication::instance()) return false;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(To_Q(locale)), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // The translator has the application as parent, but it is deleted here at once rather than
    // kept until the application ends.
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace cfq
