# The sources a batch build (KESTRAN_UNITY) compiles on their own. A batch is one translation
# unit, so files of a library that give one name to two things of their anonymous namespaces
# cannot share one.
# Included at the end of the top-level file, when every target exists.
if(NOT KESTRAN_UNITY)
  return()
endif()
kestran_source_property(SKIP_UNITY_BUILD_INCLUSION
  # GLib's headers must come before any Qt header (GLib names members `signals`).
  src/device/qt/GnomeMouseSettings.cpp:kestran_device_qt
  # Its state holds a type of its anonymous namespace: fine in a file of its own, but GCC
  # warns of it in an included one (-Wsubobject-linkage).
  src/device/VirtualK510.cpp:kestran_device
  # Each has its own text helpers (Trim, SameIgnoringCase) or texts (Texts, Tr, kLogin1).
  src/focus/AppRules.cpp:kestran_focus src/focus/WindowIdentity.cpp:kestran_focus
  src/app/CommandLine.cpp:kestran_app src/app/SessionActivity.cpp:kestran_app)
