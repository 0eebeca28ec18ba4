# The skin artwork: drawing code run at build time (pdres-render, Qt Gui on the offscreen
# platform) writes every bitmap as PNG into build/resources-art/, which the packer adds to
# each module. Built only with the Qt layer; without it the modules carry no bitmaps.
if(PD_WITH_GUI)
  file(GLOB PD_ART_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
  add_executable(pdres-render ${PD_ART_SOURCES})
  target_link_libraries(pdres-render PRIVATE Qt6::Gui PkgConfig::PNG)
  set_target_properties(pdres-render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PD_RES_TOOLS_DIR} AUTOMOC OFF)

  set(PD_ART_DIR ${CMAKE_BINARY_DIR}/resources-art)
  set(PD_ART_STAMP ${PD_ART_DIR}/art.stamp)
  add_custom_command(OUTPUT ${PD_ART_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${PD_ART_DIR}/bitmaps ${PD_ART_DIR}/icons
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:pdres-render> ${PD_ART_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${PD_ART_STAMP}
    DEPENDS pdres-render
    COMMENT "Drawing the skin artwork")
  set(PD_RES_ART_ARGS --art ${PD_ART_DIR})
  set(PD_RES_ART_DEPENDS ${PD_ART_STAMP})
endif()
