# The web version, configured by tools/web/build.sh under emcmake: the same engine and game sources, the
# libraries that tools/web/deps.sh built (TWOFOLD_WEB_SDL2, _BULLET, _SQLITE, _RECAST, _IMGUI, _MIXER: their folders), the
# header-only ones from the system's include folder. Two programs: build/web/twofold.js for the page and
# build/web/node/twofold.js, the headless game under node with the real file system.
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

file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS platform/*.cpp core/*.cpp)
add_library(twofold_engine STATIC ${ENGINE_SOURCES})
target_include_directories(twofold_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(twofold_engine PUBLIC ${WEB_COMPILE} PRIVATE ${TWOFOLD_WARNINGS})
target_compile_definitions(twofold_engine PUBLIC TWOFOLD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(twofold_engine PUBLIC PkgConfig::SDL2 PkgConfig::SDL2_MIXER PkgConfig::BULLET SQLite::SQLite3 web_headers)

file(GLOB_RECURSE GAME_SOURCES CONFIGURE_DEPENDS
  flow/*.cpp character/*.cpp carry/*.cpp hole/*.cpp economy/*.cpp upgrades/*.cpp app/*.cpp)
list(REMOVE_ITEM GAME_SOURCES ${CMAKE_SOURCE_DIR}/app/main.cpp)
add_library(twofold_game STATIC ${GAME_SOURCES})
target_compile_options(twofold_game PRIVATE ${TWOFOLD_WARNINGS})
add_library(twofold_imgui INTERFACE)
target_compile_definitions(twofold_imgui INTERFACE IMGUI_IMPL_OPENGL_ES3)
target_include_directories(twofold_imgui SYSTEM INTERFACE ${TWOFOLD_WEB_IMGUI}/include)
target_link_libraries(twofold_imgui INTERFACE ${TWOFOLD_WEB_IMGUI}/lib/libimgui.a)
target_link_libraries(twofold_game PUBLIC twofold_engine twofold_imgui)

# What the video library's audio and callbacks call in the page's script (a file: a dollar sign would not
# survive the build tool's command line).
file(WRITE ${CMAKE_BINARY_DIR}/library-funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
set(WEB_LINK -fwasm-exceptions -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sEXIT_RUNTIME=1
  -sEXPORTED_RUNTIME_METHODS=[callMain,FS,ccall] -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library-funcs.json)

# The page's program, started by web/index.html once the data is in: the data is packed on its own
# (twofold.data and the twofold.data.js that loads it), so a change of data does not link the game again.
add_executable(twofold app/main.cpp)
set_target_properties(twofold PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TWOFOLD_WEB_OUT})
target_link_libraries(twofold PRIVATE twofold_game)
target_link_options(twofold PRIVATE ${WEB_LINK} -sENVIRONMENT=web -sINVOKE_RUN=0 -sFORCE_FILESYSTEM=1 -lidbfs.js)

file(GLOB_RECURSE WEB_DATA CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
list(FILTER WEB_DATA EXCLUDE REGEX "\\.md$")
# Only data that passes the game's own check of every file is packed (the headless game under node reads it
# and loads the first scene), so the page need not check it all again as it starts.
# The font goes in with only the characters the game draws (tools/web/font_subset.py).
set(WEB_FONTS ${CMAKE_BINARY_DIR}/fonts)
add_custom_command(OUTPUT ${WEB_FONTS}/DejaVuSans-Bold.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_FONTS}
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/web/font_subset.py ${CMAKE_SOURCE_DIR}/data/fonts/DejaVuSans-Bold.ttf
    ${CMAKE_SOURCE_DIR}/platform/render/Font.cpp ${WEB_FONTS}/DejaVuSans-Bold.ttf
  DEPENDS ${CMAKE_SOURCE_DIR}/data/fonts/DejaVuSans-Bold.ttf ${CMAKE_SOURCE_DIR}/platform/render/Font.cpp
    ${CMAKE_SOURCE_DIR}/tools/web/font_subset.py VERBATIM)
add_custom_command(OUTPUT ${TWOFOLD_WEB_OUT}/twofold.data ${TWOFOLD_WEB_OUT}/twofold.data.js
  COMMAND node $<TARGET_FILE:twofold_node> --headless --data ${CMAKE_SOURCE_DIR}/data --frames 0
  COMMAND ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager ${TWOFOLD_WEB_OUT}/twofold.data
    --preload ${CMAKE_SOURCE_DIR}/data@/data ${WEB_FONTS}@/data/fonts --exclude "*.md" ${CMAKE_SOURCE_DIR}/data/fonts
    --js-output=${TWOFOLD_WEB_OUT}/twofold.data.js --no-node
  DEPENDS ${WEB_DATA} ${WEB_FONTS}/DejaVuSans-Bold.ttf twofold_node VERBATIM)
add_custom_target(twofold_data ALL DEPENDS ${TWOFOLD_WEB_OUT}/twofold.data)

# The headless game under node: the same command line, files straight from the disk. The game's code is
# compiled from the file beside it as the program starts (a node with fetch would otherwise try to fetch it
# as a URL and fail).
add_executable(twofold_node app/main.cpp)
set_target_properties(twofold_node PROPERTIES OUTPUT_NAME twofold RUNTIME_OUTPUT_DIRECTORY ${TWOFOLD_WEB_OUT}/node)
target_link_libraries(twofold_node PRIVATE twofold_game)
target_link_options(twofold_node PRIVATE ${WEB_LINK} -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0)
