# Holds the layers of the source tree (see docs/ENGINE.md): the game reaches every third-party
# library through platform/, and platform/ includes no game header. Third-party headers sit in
# the compiler's default include path, so the compiler alone would not stop a game file that
# includes one; this scan does, and fails the build with one line per offending include.
#
#   cmake -DSOURCE_ROOT=<folder holding platform/ and the game folders> [-DSTAMP=<file>] -P CheckLayers.cmake

if(NOT SOURCE_ROOT)
  message(FATAL_ERROR "CheckLayers: SOURCE_ROOT is not set")
endif()

# Libraries only the platform may include (the include path as written, after < or ").
set(PLATFORM_ONLY_HEADERS
  "SDL[^/]*\\.h" "SDL2/"                                           # SDL
  "bullet/" "btBullet" "BulletCollision/" "BulletDynamics/" "LinearMath/"  # Bullet
  "recastnavigation/" "Recast" "Detour"                            # Recast and Detour
  "AL/"                                                             # OpenAL
  "GL/" "epoxy/"                                                    # OpenGL
  "stb/" "stb_"                                                     # stb
  "curl/"                                                           # libcurl
  "sqlite3\\.h" "openssl/")                                         # storage's SQLite and OpenSSL
# The game's folders, which platform/ never includes.
set(GAME_FOLDERS core player camera weapons ads vehicles city police jobs metro phone content)

list(JOIN PLATFORM_ONLY_HEADERS "|" third_party)
list(JOIN GAME_FOLDERS "|" game_folders)

file(GLOB_RECURSE files RELATIVE "${SOURCE_ROOT}"
  "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.hpp" "${SOURCE_ROOT}/*.cpp" "${SOURCE_ROOT}/*.c")
list(SORT files)
set(problems "")
foreach(rel IN LISTS files)
  file(STRINGS "${SOURCE_ROOT}/${rel}" lines REGEX "^[ \t]*#[ \t]*include")
  set(in_platform FALSE)
  if(rel MATCHES "^platform/")
    set(in_platform TRUE)
  endif()
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    if(in_platform)
      if(header MATCHES "^(${game_folders})/")
        list(APPEND problems "src/${rel}: includes the game header \"${header}\", and platform/ includes no game header")
      endif()
    elseif(header MATCHES "^(${third_party})")
      list(APPEND problems "src/${rel}: includes <${header}>, a library that game code reaches only through platform/")
    endif()
  endforeach()
endforeach()

if(problems)
  list(LENGTH problems count)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Layer check failed (${count}):\n  ${text}\n(see docs/ENGINE.md, \"Layers\")")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
