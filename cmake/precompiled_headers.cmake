# Precompiled headers. Nearly every translation unit of the tree parses the same Qt and QCoro
# headers again; parsing them once per layer (and once for all tests of a kind) takes most of
# the compile time away. Only headers that do not depend on the tree's own macros go here. A
# header costs a compile of its own and is large (about 200 MB with debug information), so
# small targets (models, the catalogue) do without one.

set(ZERNA_PCH_QT_CORE
  <QObject> <QString> <QStringList> <QByteArray> <QList> <QHash> <QDateTime> <QPointer>
  <QTimer> <QLoggingCategory> <QFile>
  <algorithm> <chrono> <functional> <memory> <optional> <string> <vector>)
set(ZERNA_PCH_CORO <QCoroTask> <QCoroSignal>)
set(ZERNA_PCH_WIDGETS
  <QApplication> <QWidget> <QLabel> <QPushButton> <QVBoxLayout> <QHBoxLayout> <QPainter>
  <QDialog> <QFrame> <QScrollArea> <QScrollBar> <QStyle> <QLineEdit>)
set(ZERNA_PCH_TEST <QTest> <QSignalSpy> <QTemporaryDir> <QProcess>)

option(ZERNA_PCH "Use precompiled headers" ON)

# zerna_precompile(<target> <header lists...>)
function(zerna_precompile target)
  if(ZERNA_PCH)
    set(_headers)
    foreach(_list ${ARGN})
      list(APPEND _headers ${${_list}})
    endforeach()
    if(_headers)
      target_precompile_headers(${target} PRIVATE ${_headers})
    endif()
  endif()
endfunction()

# Targets of the same kind reuse one header built by a carrier. A target may reuse it only when
# it sees the same definitions (QtTest includes more for QT_WIDGETS_LIB and QT_NETWORK_LIB, and
# defines its folder's paths), so each carrier links exactly what its users link.
function(zerna_pch_carrier name)
  cmake_parse_arguments(C "" "" "LINK;HEADERS;DEFINITIONS" ${ARGN})
  if(NOT ZERNA_PCH)
    return()
  endif()
  set(_src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${_src} CONTENT "// Carries the precompiled header its users reuse.\n")
  add_library(${name} STATIC ${_src})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${C_LINK})
  target_compile_definitions(${name} PRIVATE ${C_DEFINITIONS})
  zerna_precompile(${name} ${C_HEADERS})
endfunction()

# zerna_reuse_pch(<target> <carrier>)
function(zerna_reuse_pch target carrier)
  if(ZERNA_PCH AND TARGET ${carrier})
    target_precompile_headers(${target} REUSE_FROM ${carrier})
  endif()
endfunction()

# Unity builds: a library's sources are compiled a few at a time as one translation unit, so the
# headers they share are read and instantiated once per batch. Helpers in an anonymous namespace
# therefore need names unique to their library (two of one name fail to compile).
option(ZERNA_UNITY "Compile each library's sources in batches (unity build)" ON)

# zerna_unity(<targets...>)
function(zerna_unity)
  if(NOT ZERNA_UNITY)
    return()
  endif()
  foreach(_target ${ARGN})
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC takes a source included by the batch for a header and warns about every coroutine
      # frame that holds a type of the anonymous namespace.
      target_compile_options(${_target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()
