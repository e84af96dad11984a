# What an install puts under its prefix, named once for the install rules (LirvelInstall.cmake) and the
# uninstall script (LirvelUninstall.cmake). Both work from this list alone, so the uninstall removes
# exactly what an install made, even without the build folder the install came from.
#
# Every path is relative to the prefix. The install step reads this file too, in the generated install
# script, which runs without the project's policies: it keeps to constructs that need none.

# The program's own folder. The configuration is kept beside the executable, so this folder must be
# writable by whoever runs the program; the uninstall never touches anything of the user's in it.
set(LIRVEL_INSTALL_APPDIR lib/lirvel)
set(LIRVEL_INSTALL_EXECUTABLE ${LIRVEL_INSTALL_APPDIR}/lirvel)
set(LIRVEL_INSTALL_HELPDIR ${LIRVEL_INSTALL_APPDIR}/help)
# The command on the PATH: a relative link, so that a prefix moved as a whole still works.
set(LIRVEL_INSTALL_LINK bin/lirvel)
set(LIRVEL_INSTALL_LINK_TARGET ../${LIRVEL_INSTALL_EXECUTABLE})
set(LIRVEL_INSTALL_DESKTOP share/applications/lirvel.desktop)
# The folders this install made, so that the uninstall removes those (when empty) and no others.
set(LIRVEL_INSTALL_FOLDER_RECORD ${LIRVEL_INSTALL_APPDIR}/installed-folders.txt)

set(LIRVEL_HELP_PAGES index.html params.html readbook.html style.css)
set(LIRVEL_ICON_SIZES 16 22 24 32 48 64 128 256)

set(LIRVEL_INSTALLED_FILES ${LIRVEL_INSTALL_EXECUTABLE})
foreach(page ${LIRVEL_HELP_PAGES})
  list(APPEND LIRVEL_INSTALLED_FILES ${LIRVEL_INSTALL_HELPDIR}/${page})
endforeach()
list(APPEND LIRVEL_INSTALLED_FILES ${LIRVEL_INSTALL_LINK} ${LIRVEL_INSTALL_DESKTOP})
foreach(size ${LIRVEL_ICON_SIZES})
  list(APPEND LIRVEL_INSTALLED_FILES share/icons/hicolor/${size}x${size}/apps/lirvel.png)
endforeach()
list(APPEND LIRVEL_INSTALLED_FILES share/icons/hicolor/scalable/apps/lirvel.svg ${LIRVEL_INSTALL_FOLDER_RECORD})

# Every folder on the way to those files, the deepest first, the prefix itself excluded.
set(LIRVEL_INSTALLED_FOLDERS)
foreach(file ${LIRVEL_INSTALLED_FILES})
  get_filename_component(folder ${file} DIRECTORY)
  while(NOT folder STREQUAL "")
    list(FIND LIRVEL_INSTALLED_FOLDERS "${folder}" known)
    if(known EQUAL -1)
      list(APPEND LIRVEL_INSTALLED_FOLDERS ${folder})
    endif()
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
endforeach()
# A folder is longer than any folder above it, so sorting by length puts children before parents.
set(lirvel_keyed)
foreach(folder ${LIRVEL_INSTALLED_FOLDERS})
  string(LENGTH ${folder} length)
  math(EXPR length "1000 + ${length}" OUTPUT_FORMAT DECIMAL)
  list(APPEND lirvel_keyed "${length}:${folder}")
endforeach()
list(SORT lirvel_keyed ORDER DESCENDING)
list(TRANSFORM lirvel_keyed REPLACE "^[0-9]+:" "" OUTPUT_VARIABLE LIRVEL_INSTALLED_FOLDERS)
unset(lirvel_keyed)
