# Build conventions shared by every folder.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Text inside the program is GBK: narrow literals are compiled to GBK, sources stay UTF-8.
# The execution character set is GB18030, which encodes every GBK character with the same
# bytes and can also hold the few characters that system headers use and GBK lacks (the
# micro sign in <chrono>, which Qt's headers include).
if(TARNWICK_FUZZER_BUILD)
  # clang knows no execution character set but UTF-8: the launcher writes the literals'
  # GB18030 bytes into the preprocessed source instead (see the script).
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/gb18030-literals ${CMAKE_CXX_COMPILER_LAUNCHER})
  add_compile_options(-Wall -Wextra)
else()
  add_compile_options(-Wall -Wextra -finput-charset=UTF-8 -fexec-charset=GB18030)
endif()
# g++ 12 warns wrongly about overlapping copies inside std::string when optimising
# (GCC bug 105329); the sanitizer build checks the real thing.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
# Thread-local variables use the initial-exec model, also in the modules loaded at run time
# (libZeltor.so, the web engine): they take the static TLS block's spare room and are
# reached without __tls_get_addr. The leak checker of the sanitizer build misreads a loaded
# module's dynamically allocated TLS when that block lands at a certain address: its tracer
# crashes at exit and an otherwise passing run aborts.
add_compile_options(-ftls-model=initial-exec)
if(TARNWICK_WERROR)
  add_compile_options(-Werror)
endif()
# LLVM's linker links the sanitizer builds' large programs in less than half of ld's time.
find_program(TARNWICK_LLD ld.lld)
if(TARNWICK_LLD)
  add_link_options(-fuse-ld=lld)
endif()
if(TARNWICK_FUZZER_BUILD)
  # Every object is instrumented for the fuzzer's coverage; only its targets link the fuzzer.
  add_compile_options(-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TARNWICK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The .cpp and .c files of the calling folder and of its subfolders named in FOLDERS.
function(tarnwick_sources out)
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(folder IN LISTS ARGN)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    list(APPEND patterns ${dir}/*.cpp ${dir}/*.c)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# tarnwick_library(NAME STATIC|SHARED|MODULE [FOLDERS subfolder...] [EXCLUDE file...]
#                  [LINKS lib...] [PRIVATE_LINKS lib...])
# Builds every .cpp of the calling folder (and of the subfolders named in FOLDERS, which
# divide one library by concern) into one library; the folder's parent is on the include
# path, so code includes "foundation/PacketFields.h", "platform/win32/Window.h".
function(tarnwick_library name kind)
  cmake_parse_arguments(ARG "" "" "FOLDERS;EXCLUDE;LINKS;PRIVATE_LINKS" ${ARGN})
  tarnwick_sources(sources ${ARG_FOLDERS})
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT sources)
    # A folder that has no code yet still names its target, so others can link it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# tarnwick_path_definitions(TARGET PRIVATE|PUBLIC|INTERFACE NAME path [NAME path...]): each NAME
# a compile definition of its path as a C string literal. Narrow literals are compiled to
# GB18030, which would give a path's UTF-8 letters other bytes (a checkout in
# "/tmp/我的 clone" named by bytes that no file has): those, a quote and a backslash are
# written as octal escapes, which keep their bytes. A path may end in a
# generator expression of ASCII letters ("${TARNWICK_PROGRAM_DIR}/$<TARGET_FILE_NAME:x>").
function(tarnwick_path_definitions target scope)
  set(pairs ${ARGN})
  set(definitions)
  while(pairs)
    list(POP_FRONT pairs name path)
    string(HEX "${path}" hex)
    string(REGEX MATCHALL ".." bytes "${hex}")
    set(literal "")
    foreach(byte IN LISTS bytes)
      math(EXPR code "0x${byte}")
      if(code GREATER_EQUAL 128 OR byte STREQUAL "22" OR byte STREQUAL "5c")
        math(EXPR high "${code} / 64")
        math(EXPR middle "${code} / 8 % 8")
        math(EXPR low "${code} % 8")
        string(APPEND literal "\\${high}${middle}${low}")
      else()
        string(ASCII ${code} letter)
        string(APPEND literal "${letter}")
      endif()
    endforeach()
    list(APPEND definitions "${name}=\"${literal}\"")
  endwhile()
  target_compile_definitions(${target} ${scope} ${definitions})
endfunction()

# tarnwick_test(NAME [FOLDERS subfolder...] [LINKS lib...]): one GoogleTest executable from
# every .cpp of the folder and of the subfolders named in FOLDERS.
function(tarnwick_test name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LINKS" ${ARGN})
  tarnwick_sources(sources ${ARG_FOLDERS})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "TARNWICK_PROGRAM_DIR=${TARNWICK_PROGRAM_DIR}")
endfunction()

# tarnwick_benchmark(NAME source... [LINKS lib...]): a Google Benchmark program, built and
# run by scripts/bench, never by the tests.
function(tarnwick_benchmark name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
endfunction()
