# The fuzz build (the "fuzz" preset, clang): one libFuzzer target for each reader of outside data,
# over just the code those readers need, so the build stays small. Included by the top-level
# CMakeLists.txt instead of the game when KODRAVA_FUZZ is on.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "the fuzz build needs clang (use the fuzz preset)")
endif()

find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(fmt REQUIRED)
find_package(glm REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)
find_library(DETOUR_TILECACHE_LIB DetourTileCache REQUIRED)
find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)

set(KODRAVA_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)

file(GLOB FUZZ_READER_SOURCES CONFIGURE_DEPENDS
  src/platform/base/*.cpp src/platform/storage/*.cpp)
file(GLOB FUZZ_INPUT_SOURCES CONFIGURE_DEPENDS src/platform/input/*.cpp)
list(FILTER FUZZ_INPUT_SOURCES EXCLUDE REGEX "/SdlInput\\.cpp$")
list(APPEND FUZZ_READER_SOURCES ${FUZZ_INPUT_SOURCES}
  src/core/SaveSystem.cpp src/core/PlayerData.cpp
  src/platform/app/Options.cpp
  src/platform/nav/NavMeshBakedData.cpp src/platform/nav/NavMeshWorld.cpp
  src/platform/nav/NavLayerCompressor.cpp src/platform/nav/NavMeshTypes.cpp src/platform/nav/NavCrowd.cpp
  src/platform/nav/NavPathRequests.cpp)

add_library(kodrava_fuzz_readers STATIC ${FUZZ_READER_SOURCES})
target_include_directories(kodrava_fuzz_readers PUBLIC src)
target_include_directories(kodrava_fuzz_readers SYSTEM PUBLIC ${RECAST_INCLUDE_DIR}/recastnavigation)
target_compile_options(kodrava_fuzz_readers PUBLIC ${KODRAVA_FUZZ_FLAGS} -fsanitize=fuzzer-no-link)
target_compile_options(kodrava_fuzz_readers PRIVATE ${KODRAVA_WARNINGS})
target_compile_definitions(kodrava_fuzz_readers PUBLIC KODRAVA_SAVE_PEPPER="${KODRAVA_SAVE_PEPPER}")
target_link_libraries(kodrava_fuzz_readers PUBLIC
  OpenSSL::Crypto SQLite::SQLite3 fmt::fmt glm::glm nlohmann_json::nlohmann_json
  ${DETOUR_TILECACHE_LIB} ${DETOUR_CROWD_LIB} ${DETOUR_LIB} ${RECAST_LIB} Threads::Threads)

set(KODRAVA_FUZZ_TARGETS save_file script action_map options nav_cache)
set(FUZZ_SOURCE_save_file FuzzSaveFile.cpp)
set(FUZZ_SOURCE_script FuzzScript.cpp)
set(FUZZ_SOURCE_action_map FuzzActionMap.cpp)
set(FUZZ_SOURCE_options FuzzOptions.cpp)
set(FUZZ_SOURCE_nav_cache FuzzNavCache.cpp)
foreach(target IN LISTS KODRAVA_FUZZ_TARGETS)
  add_executable(fuzz_${target} tests/fuzz/${FUZZ_SOURCE_${target}})
  target_compile_options(fuzz_${target} PRIVATE ${KODRAVA_WARNINGS})
  target_include_directories(fuzz_${target} PRIVATE tests/fuzz)
  target_link_libraries(fuzz_${target} PRIVATE kodrava_fuzz_readers)
  target_link_options(fuzz_${target} PRIVATE ${KODRAVA_FUZZ_FLAGS} -fsanitize=fuzzer)
endforeach()
