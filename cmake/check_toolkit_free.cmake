# cmake -DFILES=a|b|... -DSTAMP=file -P check_toolkit_free.cmake: fails, naming each offending
# line, when one of the files includes a header of the form framework (ui/), the browser view
# (browser/) or a toolkit; touches STAMP otherwise. Used by scoop_check_toolkit_free.
string(REPLACE "|" ";" files "${FILES}")
set(found)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](ui/|browser/|gtk/|gdk/|glib|gio/|webkit|cairo|pango)")
  foreach(line IN LISTS lines)
    list(APPEND found "${file}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "A toolkit-free library includes the dialog's or a toolkit's headers:\n  ${text}")
endif()
file(TOUCH ${STAMP})
