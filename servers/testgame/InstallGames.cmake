# Links the game program into FOLDER under the process name of every "kind" line of
# GAME_LIST (without ".exe") and writes the kind's version into "<name>.ver" beside it.
#   cmake -DGAME_LIST=... -DFOLDER=... -DPROGRAM=... -P InstallGames.cmake
file(STRINGS ${GAME_LIST} lines ENCODING UTF-8)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^kind\t")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 5 version)
  list(GET fields 8 process)
  string(REGEX REPLACE "\\.[eE][xX][eE]$" "" name "${process}")
  if(name STREQUAL "" OR name MATCHES "[/\\\\]")
    message(FATAL_ERROR "the process name '${process}' of the game list is no plain file name")
  endif()
  file(REMOVE ${FOLDER}/${name})
  file(CREATE_LINK ${PROGRAM} ${FOLDER}/${name} SYMBOLIC)
  file(WRITE ${FOLDER}/${name}.ver "${version}\n")
endforeach()
