# Precompiled headers: the Qt headers the Qt libraries use most and, for the tests, GoogleTest's,
# parsed once per build instead of once per source file. Each set is compiled once, by one
# target, and the others of its kind reuse it; every target of a set has the same compile
# options, which GCC requires of a reused header (-Winvalid-pch says when it is refused).
# The standard-library-only libraries, the thread tests and the fuzz targets have none: there it
# did not pay. Included at the end of the top-level file, when every target exists.
# With ccache the compiler launcher must allow precompiled headers (scripts/build sets
# CCACHE_SLOPPINESS), else every file that uses one is compiled without the cache.
if(NOT KESTRAN_PCH)
  return()
endif()

set(kestran_pch_qt
    <QObject> <QString> <QStringList> <QByteArray> <QPointer> <QTimer> <QFile> <QFileInfo>
    <QDir> <QCoreApplication> <QGuiApplication> <QApplication> <QWidget> <QWindow> <QPainter>
    <QImage> <QRegion> <QMouseEvent> <QKeyEvent> <QDBusConnection> <QDBusMessage>)

# The Qt libraries of the program, each of which links Core, Gui, Widgets and DBus. Their
# header is compiled by a target of its own that they all depend on (one of them would be a
# dependency cycle). kestran_focus_qt has none: its C sources (the Wayland protocol's code)
# would need a C header of the same name.
file(WRITE ${CMAKE_BINARY_DIR}/kestran_pch_qt.cpp "// compiles the Qt libraries' header\n")
add_library(kestran_pch_qt OBJECT ${CMAKE_BINARY_DIR}/kestran_pch_qt.cpp)
set_target_properties(kestran_pch_qt PROPERTIES AUTOMOC OFF)
target_link_libraries(kestran_pch_qt PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus)
target_precompile_headers(kestran_pch_qt PRIVATE ${kestran_pch_qt})
# Some of them get -pthread (which defines _REENTRANT) from GLib's flags, some not: all of
# them have it, so the header fits each.
target_compile_options(kestran_pch_qt PRIVATE -pthread)
foreach(lib kestran_skin kestran_app kestran_settings_qt kestran_macro_qt kestran_device_qt)
  if(TARGET ${lib})
    target_precompile_headers(${lib} REUSE_FROM kestran_pch_qt)
    target_compile_options(${lib} PRIVATE -pthread)
  endif()
endforeach()

# The Qt tests, compiled by their common main.
if(TARGET kestran_test_main)
  target_precompile_headers(kestran_test_main PRIVATE <gtest/gtest.h> <gmock/gmock.h>
                            ${kestran_pch_qt})
  # The tests reach D-Bus through the Qt libraries they test; the main compiles their header.
  target_link_libraries(kestran_test_main PRIVATE Qt6::DBus)
  target_compile_options(kestran_test_main PRIVATE -pthread)
  foreach(sub settings device macro focus skin app)
    if(TARGET ${sub}_tests)
      target_precompile_headers(${sub}_tests REUSE_FROM kestran_test_main)
      target_compile_options(${sub}_tests PRIVATE -pthread)
    endif()
  endforeach()
endif()

# GLib's headers name members `signals`, Qt's keyword: files that include them must include
# them before any Qt header, so the precompiled one cannot come first.
kestran_source_property(SKIP_PRECOMPILE_HEADERS
  src/device/qt/GnomeMouseSettings.cpp:kestran_device_qt
  tests/device/SystemMouseSettingsTest.cpp:device_tests)
