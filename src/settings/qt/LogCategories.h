#pragma once

#include <QLoggingCategory>

#include "settings/Diagnostics.h"

// The program's logging categories. Warnings are on by default; debug lines are enabled with
// QT_LOGGING_RULES, for example "kestran.device.debug=true".
namespace kestran {

const QLoggingCategory& LogCategory(DiagArea area);

// Routes the logic libraries' diagnostics (DiagWarning, DiagDebug) into the categories above.
void InstallQtDiagSink();

}  // namespace kestran
