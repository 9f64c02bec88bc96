# Creates the delivered database from its schema, only when the file is missing: a user's
# settings, extensions and history are never overwritten.
#   cmake -DSQLITE3=<sqlite3 program> -DSCHEMA=<schema.sql> -DDATABASE=<file> -P create_db.cmake
foreach(var SQLITE3 SCHEMA DATABASE)
  if(NOT ${var})
    message(FATAL_ERROR "create_db.cmake: ${var} is not set")
  endif()
endforeach()

if(EXISTS "${DATABASE}")
  return()
endif()

get_filename_component(dir "${DATABASE}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
# Built under a temporary name and moved into place, so an interrupted build never leaves a
# half-made file that a later build would then keep.
set(partial "${DATABASE}.partial")
file(REMOVE "${partial}")
execute_process(
  COMMAND "${SQLITE3}" -bail "${partial}"
  INPUT_FILE "${SCHEMA}"
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "could not create ${DATABASE}: ${errors}")
endif()
# The extensions' passwords will be stored in it in the clear: the owner's file alone,
# before it takes its name.
file(CHMOD "${partial}" PERMISSIONS OWNER_READ OWNER_WRITE)
file(RENAME "${partial}" "${DATABASE}")
message(STATUS "Created ${DATABASE}")
