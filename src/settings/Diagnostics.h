#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestran {

// One warning line on stderr for every failure the window keeps silent. The logic libraries use
// the standard library only, so they report through this small sink; the program installs a sink
// that routes each area to its Qt logging category (kestran.<area>), which QT_LOGGING_RULES can
// switch. Without an installed sink, warnings go to stderr as "kestran.<area>: <message>" and
// debug lines are dropped. Callable from any thread.
enum class DiagArea { Discovery, Device, Files, System, Macro, Skin, App, Focus };
enum class DiagLevel { Debug, Warning };

using DiagSink = void (*)(DiagArea area, DiagLevel level, std::string_view message);

// Installs the sink (nullptr restores the default). Returns the previous one.
DiagSink SetDiagSink(DiagSink sink) noexcept;

// The category name of an area: "kestran.discovery", "kestran.device", ...
std::string_view DiagCategoryName(DiagArea area) noexcept;

void DiagWarning(DiagArea area, std::string_view message);
void DiagDebug(DiagArea area, std::string_view message);

// Whether the area's debug lines are shown: messages that cost something to build are built
// only then. Without an installed check, debug lines are on exactly when a sink other than the
// default one is installed.
using DiagDebugCheck = bool (*)(DiagArea area);
DiagDebugCheck SetDiagDebugCheck(DiagDebugCheck check) noexcept;
bool DiagDebugEnabled(DiagArea area) noexcept;

// Bytes as two-digit upper-case hex, space-separated ("07 0A 01").
std::string HexBytes(const unsigned char* data, std::size_t length);

}  // namespace kestran
