# The web version's libraries, configured by tools/web/build.sh under emcmake: those that tools/web/deps.sh
# built (TWOFOLD_WEB_SDL2, _BULLET, _SQLITE, _RECAST, _IMGUI, _MIXER: their folders) and the header-only ones
# from the system's include folder, as twofold_libs and twofold_imgui for the engine and game targets of
# CMakeLists.txt, which are the native build's own (one list of sources). The programs: WebPrograms.cmake.
foreach(dep SDL2 BULLET SQLITE RECAST IMGUI MIXER)
  if(NOT TWOFOLD_WEB_${dep})
    message(FATAL_ERROR "TWOFOLD_WEB_${dep} is not set: build the web version with tools/web/build.sh")
  endif()
endforeach()

# glm, nlohmann-json and stb are headers only: the system's copies, through a folder of their own so that
# nothing else of /usr/include is seen.
set(WEB_HEADERS ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${WEB_HEADERS})
foreach(h glm nlohmann stb)
  if(NOT EXISTS ${WEB_HEADERS}/${h})
    file(CREATE_LINK /usr/include/${h} ${WEB_HEADERS}/${h} SYMBOLIC)
  endif()
endforeach()

# -Wno-deprecated-experimental-coroutine: the coroutine names of the web build's library (platform/Sequence.h).
set(TWOFOLD_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-deprecated-experimental-coroutine)
if(TWOFOLD_WERROR)
  list(APPEND TWOFOLD_WARNINGS -Werror)
endif()
# Exceptions through the WebAssembly instructions for them (every browser since 2022), not through calls
# out to the page's script around each call that may throw: a third less time a frame.
set(WEB_COMPILE -fwasm-exceptions)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${TWOFOLD_WEB_SDL2}/include/SDL2)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${TWOFOLD_WEB_SDL2}/lib/libSDL2.a)
add_library(PkgConfig::SDL2_MIXER INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2_MIXER INTERFACE ${TWOFOLD_WEB_MIXER}/include/SDL2)
target_link_libraries(PkgConfig::SDL2_MIXER INTERFACE ${TWOFOLD_WEB_MIXER}/lib/libSDL2_mixer.a)
add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET INTERFACE ${TWOFOLD_WEB_BULLET}/include/bullet)
target_link_libraries(PkgConfig::BULLET INTERFACE ${TWOFOLD_WEB_BULLET}/lib/libBulletDynamics.a
  ${TWOFOLD_WEB_BULLET}/lib/libBulletCollision.a ${TWOFOLD_WEB_BULLET}/lib/libLinearMath.a)
add_library(SQLite::SQLite3 INTERFACE IMPORTED)
target_include_directories(SQLite::SQLite3 INTERFACE ${TWOFOLD_WEB_SQLITE}/include)
target_link_libraries(SQLite::SQLite3 INTERFACE ${TWOFOLD_WEB_SQLITE}/lib/libsqlite3.a)
add_library(web_headers INTERFACE)
target_include_directories(web_headers SYSTEM INTERFACE ${WEB_HEADERS} ${WEB_HEADERS}/stb
  ${TWOFOLD_WEB_RECAST}/include/recastnavigation)
target_link_libraries(web_headers INTERFACE ${TWOFOLD_WEB_RECAST}/lib/libDetourCrowd.a
  ${TWOFOLD_WEB_RECAST}/lib/libDetour.a ${TWOFOLD_WEB_RECAST}/lib/libRecast.a)

add_library(twofold_libs INTERFACE)
target_compile_options(twofold_libs INTERFACE ${WEB_COMPILE})
target_link_libraries(twofold_libs INTERFACE PkgConfig::SDL2 PkgConfig::SDL2_MIXER PkgConfig::BULLET SQLite::SQLite3 web_headers)
add_library(twofold_imgui INTERFACE)
target_compile_definitions(twofold_imgui INTERFACE IMGUI_IMPL_OPENGL_ES3)
target_include_directories(twofold_imgui SYSTEM INTERFACE ${TWOFOLD_WEB_IMGUI}/include)
target_link_libraries(twofold_imgui INTERFACE ${TWOFOLD_WEB_IMGUI}/lib/libimgui.a)
