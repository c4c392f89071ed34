/*
 * Carries the logic libraries' diagnostics into Qt's logging. InstallQtDiagSink registers QtSink
 * and a debug check; both find their category through LogCategory, so Qt's filter rules decide
 * what is written.
 */
#include "settings/qt/LogCategories.h"

namespace kestran {
namespace {

// Names come from DiagCategoryName (string literals, so data() is null-terminated).
Q_LOGGING_CATEGORY(logDiscovery, DiagCategoryName(DiagArea::Discovery).data(), QtWarningMsg)
Q_LOGGING_CATEGORY(logDevice, DiagCategoryName(DiagArea::Device).data(), QtWarningMsg)
Q_LOGGING_CATEGORY(logFiles, DiagCategoryName(DiagArea::Files).data(), QtWarningMsg)
Q_LOGGING_CATEGORY(logSystem, DiagCategoryName(DiagArea::System).data(), QtWarningMsg)
Q_LOGGING_CATEGORY(logMacro, DiagCategoryName(DiagArea::Macro).data(), QtWarningMsg)
Q_LOGGING_CATEGORY(logSkin, DiagCategoryName(DiagArea::Skin).data(), QtWarningMsg)
Q_LOGGING_CATEGORY(logApp, DiagCategoryName(DiagArea::App).data(), QtWarningMsg)
Q_LOGGING_CATEGORY(logFocus, DiagCategoryName(DiagArea::Focus).data(), QtWarningMsg)

QString Text(std::string_view message) {
  // The view carries its own length and need not end in a null character, so the size is passed
  // along.
  return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

// The text is made only for a line that is written (device threads call this per report).
void QtSink(DiagArea area, DiagLevel level, std::string_view message) {
  const QLoggingCategory& category = LogCategory(area);
  if (level == DiagLevel::Warning) {
    // Without noquote, QDebug would put quotation marks round the QString and escape characters in
    // it.
    if (category.isWarningEnabled()) QMessageLogger().warning(category).noquote() << Text(message);
  } else if (category.isDebugEnabled()) {
    QMessageLogger().debug(category).noquote() << Text(message);
  }
}

}  // namespace

const QLoggingCategory& LogCategory(DiagArea area) {
  switch (area) {
    case DiagArea::Discovery:
      return logDiscovery();
    case DiagArea::Device:
      return logDevice();
    case DiagArea::Files:
      return logFiles();
    case DiagArea::System:
      return logSystem();
    case DiagArea::Macro:
      return logMacro();
    case DiagArea::Skin:
      return logSkin();
    case DiagArea::App:
      return logApp();
    case DiagArea::Focus:
      return logFocus();
  }
  // A value outside the listed areas lands in the app category, so a valid reference comes back
  // for it too.
  return logApp();
}

void InstallQtDiagSink() {
  SetDiagSink(&QtSink);
  // Asks the same category that QtSink tests, so the two agree on whether a debug line is on.
  SetDiagDebugCheck([](DiagArea area) { return LogCategory(area).isDebugEnabled(); });
}

}  // namespace kestran
