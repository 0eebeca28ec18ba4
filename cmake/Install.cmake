# What the build makes for users beyond the programs (the welcome package, the HTML manual
# beside the executables) and `cmake --install`.
#
# Installed layout (prefix of the user's choice, DESTDIR honoured):
#   <prefix>/libexec/pocketdeck/   the program's own folder: pocketdeck, pocketdeck-cli, the
#                                  run-time loaded libraries trc.so, g726.so, soundfile.so,
#                                  ziparchive.so and pulseaudio.so,
#                                  PocketdeckRes.<lang>.zip, PocketdeckWelcome.QKX,
#                                  pocketdeck.html and manual-images/ (the program finds all of
#                                  these beside its executable)
#   <prefix>/bin/pocketdeck, pocketdeck-cli   relative symbolic links into that folder
#   <prefix>/share/applications/pocketdeck.desktop
#   <prefix>/share/metainfo/io.github.tavelle.pocketdeck.metainfo.xml   (AppStream)
#   <prefix>/share/mime/packages/pocketdeck-qkx.xml      (application/x-pocketdeck-qkx)
#   <prefix>/share/icons/hicolor/scalable/{apps,mimetypes}/...svg
#   <prefix>/share/man/man1/pocketdeck.1, pocketdeck-cli.1
include(GNUInstallDirs)

set(PD_INSTALL_APPDIR "${CMAKE_INSTALL_LIBEXECDIR}/pocketdeck" CACHE STRING
    "The program's own folder below the prefix (executables, codec library, resources, manual)")

# ---- The welcome package: spoken by espeak-ng, packed by the tool, beside the executables.
find_program(PD_ESPEAK_NG espeak-ng)
find_program(PD_ZIP zip)
set(PD_WELCOME_PACKAGE ${CMAKE_BINARY_DIR}/PocketdeckWelcome.QKX)
if(PD_ESPEAK_NG AND PD_ZIP AND TARGET pocketdeck-cli AND TARGET trc)
  add_custom_command(OUTPUT ${PD_WELCOME_PACKAGE}
    COMMAND ${CMAKE_COMMAND} -E env ESPEAK_NG=${PD_ESPEAK_NG}
            ${CMAKE_SOURCE_DIR}/scripts/make-welcome-package $<TARGET_FILE:pocketdeck-cli>
            ${CMAKE_SOURCE_DIR}/data/welcome/messages.txt ${PD_WELCOME_PACKAGE}
    DEPENDS pocketdeck-cli trc ${CMAKE_SOURCE_DIR}/scripts/make-welcome-package
            ${CMAKE_SOURCE_DIR}/data/welcome/messages.txt
    COMMENT "Speaking the welcome package")
  add_custom_target(pocketdeck_welcome ALL DEPENDS ${PD_WELCOME_PACKAGE})
  if(TARGET test_cli)
    add_dependencies(test_cli pocketdeck_welcome)
    target_compile_definitions(test_cli PRIVATE PD_WELCOME_PACKAGE="${PD_WELCOME_PACKAGE}")
  endif()
else()
  message(STATUS "espeak-ng or zip not found: the build makes no welcome package")
endif()

# ---- The manual: docs/manual/pocketdeck.html shows the screenshots of docs/screenshots/;
# beside the executables it becomes pocketdeck.html with its pictures in manual-images/.
file(GLOB PD_MANUAL_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/screenshots/*.png)
set(PD_MANUAL ${CMAKE_BINARY_DIR}/pocketdeck.html)
add_custom_command(OUTPUT ${PD_MANUAL}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/docs/manual/pocketdeck.html
          -DOUT=${PD_MANUAL} -DIMAGES_FROM=${CMAKE_SOURCE_DIR}/docs/screenshots
          -DIMAGES_TO=${CMAKE_BINARY_DIR}/manual-images
          -P ${CMAKE_SOURCE_DIR}/cmake/StageManual.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual/pocketdeck.html ${CMAKE_SOURCE_DIR}/cmake/StageManual.cmake
          ${PD_MANUAL_IMAGES}
  COMMENT "Placing the manual beside the executables")
add_custom_target(pocketdeck_manual ALL DEPENDS ${PD_MANUAL})

# ---- Bitmap icons drawn from the SVG sources, for desktops that want them beside the
# scalable ones (needs Qt's SVG module; without it only the scalable icons are installed).
set(PD_ICON_SIZES 16 24 32 48 64 128 256)
set(PD_ICON_THEME ${CMAKE_BINARY_DIR}/icons/hicolor)
if(PD_WITH_GUI)
  find_package(Qt6 QUIET COMPONENTS Svg)
endif()
if(TARGET Qt6::Svg)
  add_executable(pd-render-icon ${CMAKE_SOURCE_DIR}/data/tools/RenderIcon.cpp)
  target_link_libraries(pd-render-icon PRIVATE Qt6::Gui Qt6::Svg)
  set_target_properties(pd-render-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  set(PD_ICON_PNGS "")
  foreach(icon "apps;pocketdeck" "mimetypes;application-x-pocketdeck-qkx")
    list(GET icon 0 context)
    list(GET icon 1 name)
    set(outputs "")
    foreach(size ${PD_ICON_SIZES})
      list(APPEND outputs ${PD_ICON_THEME}/${size}x${size}/${context}/${name}.png)
    endforeach()
    add_custom_command(OUTPUT ${outputs}
      COMMAND pd-render-icon ${CMAKE_SOURCE_DIR}/data/icons/${name}.svg ${PD_ICON_THEME}
              ${context} ${name} ${PD_ICON_SIZES}
      DEPENDS pd-render-icon ${CMAKE_SOURCE_DIR}/data/icons/${name}.svg
      COMMENT "Drawing the icon ${name}")
    list(APPEND PD_ICON_PNGS ${outputs})
  endforeach()
  add_custom_target(pocketdeck_icons ALL DEPENDS ${PD_ICON_PNGS})
  install(DIRECTORY ${PD_ICON_THEME} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
          FILES_MATCHING PATTERN "*.png")
endif()

# ---- Install.
# The resource modules are listed by src/resources/module.cmake, in the src/ directory scope.
get_directory_property(PD_RES_MODULES DIRECTORY ${CMAKE_SOURCE_DIR}/src DEFINITION PD_RES_MODULES)
set(PD_APP_TARGETS pocketdeck-cli)
if(TARGET pocketdeck)
  list(APPEND PD_APP_TARGETS pocketdeck)
endif()
install(TARGETS ${PD_APP_TARGETS} RUNTIME DESTINATION ${PD_INSTALL_APPDIR})
install(TARGETS ${PD_PLUGINS} LIBRARY DESTINATION ${PD_INSTALL_APPDIR})
install(FILES ${PD_RES_MODULES} ${PD_MANUAL} DESTINATION ${PD_INSTALL_APPDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/manual-images DESTINATION ${PD_INSTALL_APPDIR})
if(TARGET pocketdeck_welcome)
  install(FILES ${PD_WELCOME_PACKAGE} DESTINATION ${PD_INSTALL_APPDIR})
endif()

# The commands in bin/ are relative links, so the tree can be moved with its prefix; the
# program resolves its link (/proc/self/exe) and finds its files in its own folder.
set(PD_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${PD_LINK_DIR})
file(RELATIVE_PATH PD_BIN_TO_APP /pd-prefix/${CMAKE_INSTALL_BINDIR} /pd-prefix/${PD_INSTALL_APPDIR})
foreach(target ${PD_APP_TARGETS})
  file(CREATE_LINK ${PD_BIN_TO_APP}/${target} ${PD_LINK_DIR}/${target} SYMBOLIC)
  install(FILES ${PD_LINK_DIR}/${target} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/data/pocketdeck.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/io.github.tavelle.pocketdeck.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/data/pocketdeck-qkx.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/pocketdeck.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/application-x-pocketdeck-qkx.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/pocketdeck.1 ${CMAKE_SOURCE_DIR}/docs/man/pocketdeck-cli.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A live install (no DESTDIR) refreshes the desktop's caches so that .QKX files open with the
# program at once; packagers run their own triggers. Missing tools are passed over.
install(CODE "set(PD_DATA \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    foreach(step "update-mime-database;mime" "update-desktop-database;applications"
                 "gtk-update-icon-cache;-q;-t;-f;icons/hicolor")
      list(POP_FRONT step tool)
      list(POP_BACK step folder)
      find_program(PD_TOOL_${tool} ${tool})
      if(PD_TOOL_${tool})
        execute_process(COMMAND ${PD_TOOL_${tool}} ${step} "${PD_DATA}/${folder}"
                        OUTPUT_QUIET ERROR_QUIET)
      endif()
    endforeach()
  endif()
]])

# ---- Test: install into a temporary DESTDIR and check the tree.
add_test(NAME install_tree
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-install ${CMAKE_BINARY_DIR}
          ${CMAKE_INSTALL_BINDIR} ${PD_INSTALL_APPDIR} ${CMAKE_INSTALL_DATADIR} ${CMAKE_INSTALL_MANDIR})
