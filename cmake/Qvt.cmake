# Shared build settings and the helpers every folder uses.

set(QVT_WARNINGS -Wall -Wextra)
set(QVT_SANITIZER_FLAGS "")
if(QVT_SANITIZER STREQUAL "address")
  set(QVT_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(QVT_SANITIZER STREQUAL "thread")
  set(QVT_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(QVT_SANITIZER STREQUAL "fuzz")
  # ASan and UBSan with libFuzzer's coverage on every library; only the fuzz
  # targets (tools/fuzz) link libFuzzer itself. Needs clang.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QVT_SANITIZER=fuzz needs clang (CXX=clang++)")
  endif()
  set(QVT_SANITIZER_FLAGS -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined
                          -fno-omit-frame-pointer)
elseif(NOT QVT_SANITIZER STREQUAL "")
  message(FATAL_ERROR "QVT_SANITIZER must be empty, 'address', 'thread' or 'fuzz'")
endif()
if(QVT_SANITIZER_FLAGS)
  add_compile_options(${QVT_SANITIZER_FLAGS})
  add_link_options(${QVT_SANITIZER_FLAGS})
endif()

find_package(Threads REQUIRED)

# Build speed. CI compiles each target's sources in batches (unity builds):
# the headers are parsed and their templates compiled once per batch rather
# than once per file. Files keep their file-local helpers distinct, so any
# batching compiles. Batches of 16 took a fifth less compile time than
# batches of 8, and whole targets a tenth less again. A local build compiles
# file by file (a one-file edit recompiles one file, and ccache can share it
# between checkouts); -DQVT_UNITY_BUILD=ON batches there too.
if("$ENV{CI}" STREQUAL "true" OR "$ENV{CI}" STREQUAL "1")
  set(qvt_in_ci ON)
else()
  set(qvt_in_ci OFF)
endif()
option(QVT_UNITY_BUILD "Compile each target's sources in batches" ${qvt_in_ci})
set(QVT_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a unity build (0: all of a target)")
set(CMAKE_UNITY_BUILD ${QVT_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QVT_UNITY_BATCH_SIZE})

# CI (CI=true in the environment) builds with line tables only: full debug
# information costs a third of the compile time and most of the link time.
if(qvt_in_ci)
  set(qvt_debug_default lines)
  set(qvt_test_flags_default -O1)
else()
  set(qvt_debug_default build-type)
  set(qvt_test_flags_default "")
endif()
set(QVT_DEBUG_INFO ${qvt_debug_default} CACHE STRING
  "Debug information: 'build-type' (as CMAKE_BUILD_TYPE gives), 'lines' (-g1) or 'none' (-g0)")
set_property(CACHE QVT_DEBUG_INFO PROPERTY STRINGS build-type lines none)
if(QVT_DEBUG_INFO STREQUAL "lines")
  add_compile_options(-g1)
elseif(QVT_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(NOT QVT_DEBUG_INFO STREQUAL "build-type")
  message(FATAL_ERROR "QVT_DEBUG_INFO must be 'build-type', 'lines' or 'none'")
endif()

# qvt_compile_alone(<source>...): sources of the current folder that stay out
# of the unity batches, for file-local names that clash with a neighbour's.
function(qvt_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# CI compiles the test programs' own sources at -O1 (a fifth less time than
# -O2); the libraries and programs they test keep the build type's level.
set(QVT_TEST_CXX_FLAGS "${qvt_test_flags_default}" CACHE STRING
  "Extra compile flags for the test programs' own sources")

# LLVM's linker where it is installed: it links the test programs several
# times faster than the default one.
option(QVT_USE_LLD "Link with ld.lld when the compiler can use it" ON)
if(QVT_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QVT_HAVE_LLD)
  if(QVT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# qvt_library(<name> SOURCES ... [DEPS ...])
# One library per folder; the include root is the repository, so headers are
# named by their path ("sdk/common/ring_buffer.h").
function(qvt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QVT_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# qvt_executable(<name> SOURCES ... [DEPS ...])
function(qvt_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QVT_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
endfunction()

if(QVT_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# qvt_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s])
# Every test process runs in a network namespace of its own with only `lo`
# up (scripts/netns-run), so tests may bind fixed ports in parallel and can
# never reach a real network. Each gtest case is its own CTest test.
function(qvt_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QVT_WARNINGS} ${QVT_TEST_CXX_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/netns-run)
  # Tests find resources and the peer programs they start by these paths.
  target_compile_definitions(${name} PRIVATE
    QVT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QVT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # Listed when ctest runs (and again only after a rebuild), not by the build.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt
# (one program, library or benchmark per subfolder).
function(qvt_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS entries)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
