# The resource modules: one data file per language beside the executables
# (PocketdeckRes.en.zip, PocketdeckRes.ja.zip), packed from the sources in this folder.
# The packer needs only libzip, so the strings, templates and menus are built in every
# configuration; the skin bitmaps are drawn by a Qt tool and join the modules only when the
# Qt layer is built (PD_WITH_GUI), which is also the only configuration that shows them.
set(PD_RES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PD_RES_LANGUAGES en ja)
set(PD_RES_TOOLS_DIR ${CMAKE_BINARY_DIR}/tools)

add_executable(pdres-pack ${PD_RES_DIR}/tools/PackModule.cpp ${PD_RES_DIR}/tools/SourceParser.cpp)
target_link_libraries(pdres-pack PRIVATE PkgConfig::LIBZIP)
target_include_directories(pdres-pack PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_target_properties(pdres-pack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PD_RES_TOOLS_DIR})

file(GLOB PD_RES_SOURCES CONFIGURE_DEPENDS
  ${PD_RES_DIR}/strings/*.tsv ${PD_RES_DIR}/dialogs/*.dlg ${PD_RES_DIR}/menus/*.menu)

set(PD_RES_ART_ARGS "")
set(PD_RES_ART_DEPENDS "")
include(${PD_RES_DIR}/art/art.cmake OPTIONAL)

set(PD_RES_MODULES "")
foreach(lang ${PD_RES_LANGUAGES})
  set(module ${CMAKE_BINARY_DIR}/PocketdeckRes.${lang}.zip)
  add_custom_command(OUTPUT ${module}
    COMMAND pdres-pack --out ${module} --lang ${lang} --source ${PD_RES_DIR} ${PD_RES_ART_ARGS}
    DEPENDS pdres-pack ${PD_RES_SOURCES} ${PD_RES_ART_DEPENDS}
    COMMENT "Packing resource module ${lang}")
  list(APPEND PD_RES_MODULES ${module})
endforeach()
add_custom_target(pocketdeck_resources ALL DEPENDS ${PD_RES_MODULES})

# The skin review tool (scripts/screenshots-skin runs it under a virtual X server).
if(PD_WITH_GUI)
  add_executable(pdres-shots EXCLUDE_FROM_ALL ${PD_RES_DIR}/tools/Screenshots.cpp)
  target_link_libraries(pdres-shots PRIVATE pocketdeck_ui Qt6::Test)
  set_target_properties(pdres-shots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PD_RES_TOOLS_DIR})
endif()
