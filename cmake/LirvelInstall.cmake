# The install: `cmake --install <build> --prefix <prefix>` (or `make install PREFIX=...`) puts
#   <prefix>/lib/lirvel/lirvel             the program, its configuration is written beside it
#   <prefix>/lib/lirvel/help/*             the help pages
#   <prefix>/bin/lirvel                    a relative link to the program
#   <prefix>/share/applications/lirvel.desktop
#   <prefix>/share/icons/hicolor/*/apps/lirvel.{png,svg}
# The whole list is in LirvelFiles.cmake; LirvelUninstall.cmake removes what it names.

include(${CMAKE_CURRENT_LIST_DIR}/LirvelFiles.cmake)

# The install rules run in the order given: the folders are noted before anything makes them, and the
# record is written after everything else.
install(CODE "set(LIRVEL_DESKTOP_TEMPLATE [[${PROJECT_SOURCE_DIR}/packaging/lirvel.desktop.in]])
include([[${CMAKE_CURRENT_LIST_DIR}/LirvelInstallSteps.cmake]])
lirvel_note_new_folders()")

install(TARGETS lirvel RUNTIME DESTINATION ${LIRVEL_INSTALL_APPDIR})
foreach(page ${LIRVEL_HELP_PAGES})
  install(FILES ${PROJECT_SOURCE_DIR}/help/${page} DESTINATION ${LIRVEL_INSTALL_HELPDIR})
endforeach()
foreach(size ${LIRVEL_ICON_SIZES})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor/${size}x${size}/apps/lirvel.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/lirvel.svg DESTINATION share/icons/hicolor/scalable/apps)

install(CODE "lirvel_install_link_and_entry()
lirvel_write_folder_record()")
