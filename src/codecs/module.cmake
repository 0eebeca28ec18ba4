# The TRC codec library, loaded by the program at run time from its own folder (trc.so).
add_library(trc SHARED ${CMAKE_CURRENT_SOURCE_DIR}/codecs/plugin/TrcLibrary.cpp)
set_target_properties(trc PROPERTIES
  PREFIX ""
  OUTPUT_NAME trc
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(trc PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(trc PRIVATE PkgConfig::OPUS)
