# The steps of the install that plain install() rules cannot take: noting which folders the install
# makes, the link on the PATH and the desktop entry (the prefix is only known now). Included by the
# generated install script, with LIRVEL_DESKTOP_TEMPLATE set to the desktop entry's template.
#
# Like every install step it writes under $ENV{DESTDIR}, while what the files name (and the install
# manifest lists) is the prefix itself, where the program will run.

include(${CMAKE_CURRENT_LIST_DIR}/LirvelFiles.cmake)

get_filename_component(lirvel_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(lirvel_root "$ENV{DESTDIR}${lirvel_prefix}")

# A value of a desktop entry's string key: a backslash and the control characters escaped.
function(lirvel_desktop_string value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The program of an Exec key: quoted when it holds anything but the plain characters of a path (a space,
# a quote, a dollar...), '%' doubled since it starts a field code, then escaped as any string value.
function(lirvel_desktop_exec program out)
  string(REPLACE "%" "%%" program "${program}")
  if(NOT program MATCHES "^[A-Za-z0-9_/.,+@:=~%-]+$")
    string(REPLACE "\\" "\\\\" program "${program}")
    string(REPLACE "\"" "\\\"" program "${program}")
    string(REPLACE "`" "\\`" program "${program}")
    string(REPLACE "$" "\\$" program "${program}")
    set(program "\"${program}\"")
  endif()
  lirvel_desktop_string("${program}" program)
  set(${out} "${program}" PARENT_SCOPE)
endfunction()

# Before any file: the folders of the list that are not there yet are the ones this install makes.
# Those a previous install made and noted stay noted, so that installing again over it loses none.
macro(lirvel_note_new_folders)
  set(lirvel_made_folders)
  if(EXISTS "${lirvel_root}/${LIRVEL_INSTALL_FOLDER_RECORD}")
    file(STRINGS "${lirvel_root}/${LIRVEL_INSTALL_FOLDER_RECORD}" lirvel_made_folders)
  endif()
  foreach(lirvel_folder ${LIRVEL_INSTALLED_FOLDERS})
    if(NOT IS_DIRECTORY "${lirvel_root}/${lirvel_folder}")
      list(APPEND lirvel_made_folders "${lirvel_folder}")
    endif()
  endforeach()
endmacro()

macro(lirvel_install_link_and_entry)
  set(lirvel_link "${lirvel_root}/${LIRVEL_INSTALL_LINK}")
  message(STATUS "Installing: ${lirvel_link} -> ${LIRVEL_INSTALL_LINK_TARGET}")
  get_filename_component(lirvel_folder "${lirvel_link}" DIRECTORY)
  file(MAKE_DIRECTORY "${lirvel_folder}")
  file(CREATE_LINK "${LIRVEL_INSTALL_LINK_TARGET}" "${lirvel_link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${lirvel_prefix}/${LIRVEL_INSTALL_LINK}")

  # Path: the program's folder is the working folder, where the help pages are found first.
  lirvel_desktop_exec("${lirvel_prefix}/${LIRVEL_INSTALL_LINK}" LIRVEL_DESKTOP_EXEC)
  lirvel_desktop_string("${lirvel_prefix}/${LIRVEL_INSTALL_LINK}" LIRVEL_DESKTOP_TRYEXEC)
  lirvel_desktop_string("${lirvel_prefix}/${LIRVEL_INSTALL_APPDIR}" LIRVEL_DESKTOP_PATH)
  set(lirvel_entry "${lirvel_root}/${LIRVEL_INSTALL_DESKTOP}")
  message(STATUS "Installing: ${lirvel_entry}")
  configure_file("${LIRVEL_DESKTOP_TEMPLATE}" "${lirvel_entry}" @ONLY)
  file(CHMOD "${lirvel_entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${lirvel_prefix}/${LIRVEL_INSTALL_DESKTOP}")
endmacro()

# Last: the record of the folders made, read by the uninstall. Only folders of the list are ever noted.
macro(lirvel_write_folder_record)
  set(lirvel_record_text "")
  foreach(lirvel_folder ${LIRVEL_INSTALLED_FOLDERS})
    list(FIND lirvel_made_folders "${lirvel_folder}" lirvel_index)
    if(NOT lirvel_index EQUAL -1)
      string(APPEND lirvel_record_text "${lirvel_folder}\n")
    endif()
  endforeach()
  set(lirvel_record "${lirvel_root}/${LIRVEL_INSTALL_FOLDER_RECORD}")
  message(STATUS "Installing: ${lirvel_record}")
  file(WRITE "${lirvel_record}" "${lirvel_record_text}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${lirvel_prefix}/${LIRVEL_INSTALL_FOLDER_RECORD}")
endmacro()
