
# The web version's programs, after the engine and game targets of CMakeLists.txt: build/web/twofold.js for
# the page and build/web/node/twofold.js, the headless game under node with the real file system, and the
# page's data package.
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
