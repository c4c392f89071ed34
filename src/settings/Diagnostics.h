#pragma once

#include <string_view>

namespace kestran {

// One warning line on stderr for every failure the window keeps silent. The logic libraries use
// the standard library only, so they report through this small sink; the program installs a sink
// that routes each area to its Qt logging category (kestran.<area>), which QT_LOGGING_RULES can
// switch. Without an installed sink, warnings go to stderr as "kestran.<area>: <message>" and
// debug lines are dropped. Callable from any thread.
enum class DiagArea { Discovery, Device, Files, System, Macro, Skin, App };
enum class DiagLevel { Debug, Warning };

using DiagSink = void (*)(DiagArea area, DiagLevel level, std::string_view message);

// Installs the sink (nullptr restores the default). Returns the previous one.
DiagSink SetDiagSink(DiagSink sink) noexcept;

// The category name of an area: "kestran.discovery", "kestran.device", ...
std::string_view DiagCategoryName(DiagArea area) noexcept;

void DiagWarning(DiagArea area, std::string_view message);
void DiagDebug(DiagArea area, std::string_view message);

}  // namespace kestran
