# Fails when a file includes a layer above its own.
set(_rules
  "models|services/|screens/|widgets/|l10n/|main.h|QtWidgets|QWidget|QtGui"
  "services|screens/|widgets/|l10n/|main.h|QtWidgets|QWidget|QtGui"
  "l10n|services/|screens/|widgets/|main.h|QtWidgets|QWidget|QtGui"
  "screens|widgets/|main.h|QtWidgets|QWidget|QtGui"
  # Inside the services, by concern: the tables know nothing of the service or of local files,
  # the client nothing of the tables or the journal, the workstation's files neither.
  "services/tables|services/jobservice/|services/journal/|services/workstation/"
  "services/jobservice|services/tables/|services/journal/"
  "services/workstation|services/jobservice/|services/tables/")
set(_bad "")
foreach(_rule ${_rules})
  string(REPLACE "|" ";" _parts "${_rule}")
  list(POP_FRONT _parts _layer)
  file(GLOB_RECURSE _files ${SRC}/${_layer}/*.h ${SRC}/${_layer}/*.cpp)
  # A moved or misspelt source folder would otherwise pass with nothing checked.
  if(NOT _files)
    message(FATAL_ERROR "No files to check in ${SRC}/${_layer}")
  endif()
  foreach(_f ${_files})
    file(STRINGS ${_f} _includes REGEX "^[ \t]*#[ \t]*include")
    foreach(_inc ${_includes})
      foreach(_forbidden ${_parts})
        string(FIND "${_inc}" "${_forbidden}" _at)
        if(NOT _at EQUAL -1)
          string(APPEND _bad "${_f}: ${_inc}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
# A header ending in _p.h is private to its folder: no source of another folder includes it.
file(GLOB_RECURSE _files ${SRC}/*.h ${SRC}/*.cpp)
foreach(_f ${_files})
  file(STRINGS ${_f} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*_p\\.h\"")
  foreach(_inc ${_includes})
    string(REGEX REPLACE ".*\"([^\"]*)/[^/\"]*_p\\.h\".*" "\\1" _folder "${_inc}")
    get_filename_component(_own ${_f} DIRECTORY)
    if(NOT _own STREQUAL "${SRC}/${_folder}")
      string(APPEND _bad "${_f}: ${_inc} (private to ${_folder})\n")
    endif()
  endforeach()
endforeach()
# The catalogue and the screen state are used without widgets: not even a declaration of one.
foreach(_layer l10n screens)
  file(GLOB_RECURSE _files ${SRC}/${_layer}/*.h ${SRC}/${_layer}/*.cpp)
  foreach(_f ${_files})
    file(STRINGS ${_f} _lines REGEX "QWidget[ *&;>]|QApplication")
    foreach(_line ${_lines})
      string(APPEND _bad "${_f}: ${_line}\n")
    endforeach()
  endforeach()
endforeach()
# Nor may their libraries link the widget modules.
file(READ ${SRC}/CMakeLists.txt _cmake)
foreach(_lib zerna_l10n zerna_screens)
  string(REGEX MATCH "zerna_layer\\(${_lib}[^)]*\\)" _decl "${_cmake}")
  if(_decl MATCHES "Widgets|Gui")
    string(APPEND _bad "${_lib} links the GUI: ${_decl}\n")
  endif()
endforeach()
if(_bad)
  message(FATAL_ERROR "Includes against the layer order:\n${_bad}")
endif()
