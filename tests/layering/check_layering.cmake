# Fails when a file includes a layer above its own.
set(_rules
  "models|services/|screens/|widgets/|l10n/|main.h|QtWidgets|QWidget|QtGui"
  "services|screens/|widgets/|l10n/|main.h|QtWidgets|QWidget|QtGui"
  "screens|widgets/|main.h|QtWidgets|QWidget")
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
if(_bad)
  message(FATAL_ERROR "Includes against the layer order:\n${_bad}")
endif()
