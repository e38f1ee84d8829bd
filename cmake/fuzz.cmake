# libFuzzer targets: one executable per tests/fuzz/*_fuzz.cpp, built by clang with the core
# instrumented for coverage, AddressSanitizer and UndefinedBehaviorSanitizer. `fuzz_seeds` writes
# the binary seeds (spreadsheets, PDFs) with the same fixture writers the import tests use.
set(FUZZ_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz)
file(GLOB FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${FUZZ_DIR}/*_fuzz.cpp)
foreach(source ${FUZZ_TARGET_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${FUZZ_DIR}/support/fuzz_file.cpp
                 ${PROJECT_SOURCE_DIR}/tests/import/fixture_writers.cpp)
  target_include_directories(${name} PRIVATE ${FUZZ_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE sorvek_core)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()

add_executable(fuzz_seeds ${FUZZ_DIR}/support/fuzz_seeds.cpp ${PROJECT_SOURCE_DIR}/tests/import/fixture_writers.cpp)
target_include_directories(fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests ${FUZZ_DIR})
target_link_libraries(fuzz_seeds PRIVATE sorvek_core)
