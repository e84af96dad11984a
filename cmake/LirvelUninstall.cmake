# Removes what the install put under a prefix, and nothing else:
#
#   cmake -DPREFIX=<prefix> -P cmake/LirvelUninstall.cmake
#
# Needs no build folder: the list of files is LirvelFiles.cmake's. The folders go when they are left
# empty and the install made them (it noted them). The user's configuration beside the program
# (lirvel.xml, its kept damaged copies) is no installed file: it stays, and its folder with it.
# $ENV{DESTDIR} is honoured as by the install.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED PREFIX OR PREFIX STREQUAL "")
  message(FATAL_ERROR "Не задан PREFIX: cmake -DPREFIX=<папка установки> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/LirvelFiles.cmake)

get_filename_component(prefix "${PREFIX}" ABSOLUTE)
set(root "$ENV{DESTDIR}${prefix}")

# Read before the record itself goes. An install that left no record (it stopped half-way) made at
# least the program's own folders, whatever else was there before.
set(made_folders ${LIRVEL_INSTALL_HELPDIR} ${LIRVEL_INSTALL_APPDIR})
if(EXISTS "${root}/${LIRVEL_INSTALL_FOLDER_RECORD}")
  file(STRINGS "${root}/${LIRVEL_INSTALL_FOLDER_RECORD}" made_folders)
endif()

set(removed 0)
foreach(file ${LIRVEL_INSTALLED_FILES})
  set(path "${root}/${file}")
  # The link is removed itself, whether or not it still leads anywhere, but only while it is the one the
  # install made; a folder in a file's place is not ours either.
  if(file STREQUAL LIRVEL_INSTALL_LINK AND (IS_SYMLINK "${path}" OR EXISTS "${path}"))
    set(target "")
    if(IS_SYMLINK "${path}")
      file(READ_SYMLINK "${path}" target)
    endif()
    if(NOT target STREQUAL LIRVEL_INSTALL_LINK_TARGET)
      message(STATUS "Оставлен ${path}: это не ссылка на ${LIRVEL_INSTALL_LINK_TARGET}")
      continue()
    endif()
  endif()
  if(IS_SYMLINK "${path}" OR (EXISTS "${path}" AND NOT IS_DIRECTORY "${path}"))
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
      message(SEND_ERROR "Не удалось удалить ${path}")
    else()
      math(EXPR removed "${removed} + 1")
    endif()
  endif()
endforeach()

# Deepest first. rmdir removes a folder only when it is empty, so whatever else a folder holds keeps it.
foreach(folder ${LIRVEL_INSTALLED_FOLDERS})
  list(FIND made_folders "${folder}" index)
  if(NOT index EQUAL -1 AND IS_DIRECTORY "${root}/${folder}" AND NOT IS_SYMLINK "${root}/${folder}")
    execute_process(COMMAND rmdir "${root}/${folder}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(NOT failed)
      message(STATUS "Removing: ${root}/${folder}/")
    endif()
  endif()
endforeach()

if(removed EQUAL 0)
  message(STATUS "В ${prefix} не найдено установленных файлов программы Лирвель")
endif()
if(EXISTS "${root}/${LIRVEL_INSTALL_APPDIR}/lirvel.xml")
  message(STATUS "Файл настроек сохранён: ${root}/${LIRVEL_INSTALL_APPDIR}/lirvel.xml")
endif()
