# The program's own libraries over outside library families, loaded at run time from the
# executable's folder when first needed (platform/PluginLibrary), so that a start of the
# player maps none of them: the TRC codec (trc.so, over libopus), the G.726 encoder (g726.so,
# over spandsp), audio-file export (soundfile.so, over libsndfile), ZIP archives
# (ziparchive.so, over libzip) and the sound server's client library (pulseaudio.so, over
# libpulse).
function(pd_plugin name source)
  add_library(${name} SHARED ${source})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # A plug-in that only hands out a table of its library's functions calls nothing in libc
  # itself; it is linked against libc all the same, as every shared library should be.
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE "LINKER:--no-as-needed")
endfunction()

pd_plugin(trc ${CMAKE_CURRENT_SOURCE_DIR}/codecs/plugin/TrcLibrary.cpp PkgConfig::OPUS)
pd_plugin(g726 ${CMAKE_CURRENT_SOURCE_DIR}/codecs/plugin/G726Library.cpp PkgConfig::SPANDSP)
pd_plugin(soundfile ${CMAKE_CURRENT_SOURCE_DIR}/audio/plugin/SoundFileLibrary.cpp PkgConfig::SNDFILE)
pd_plugin(ziparchive ${CMAKE_CURRENT_SOURCE_DIR}/platform/plugin/ZipArchiveLibrary.cpp
  PkgConfig::LIBZIP)
pd_plugin(pulseaudio ${CMAKE_CURRENT_SOURCE_DIR}/platform/plugin/PulseAudioLibrary.cpp
  PkgConfig::PULSE)
set(PD_PLUGINS trc g726 soundfile ziparchive pulseaudio CACHE INTERNAL "The run-time loaded libraries")
