# Compiler settings shared by every target of the project, held in one interface target.
add_library(penumbra_flags INTERFACE)
target_compile_features(penumbra_flags INTERFACE cxx_std_17)
target_include_directories(penumbra_flags INTERFACE ${PROJECT_SOURCE_DIR})
# Without -ffp-contract=off the compiler may fuse a*b+c into one instruction and exact results drift.
target_compile_options(penumbra_flags INTERFACE -Wall -Wextra -ffp-contract=off)

option(PENUMBRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PENUMBRA_SANITIZE)
  target_compile_options(penumbra_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                  -fno-omit-frame-pointer)
  target_link_options(penumbra_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
  target_compile_definitions(penumbra_flags INTERFACE PENUMBRA_SANITIZED=1)
endif()

# Fuzzing: every target gets libFuzzer's coverage instrumentation, and the harnesses link its driver.
if(PENUMBRA_FUZZ)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles(
    "#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, std::size_t) { return 0; }"
    PENUMBRA_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(PENUMBRA_HAVE_LIBFUZZER)
    target_compile_options(penumbra_flags INTERFACE -fsanitize=fuzzer-no-link)
  else()
    message(STATUS "The compiler does not support -fsanitize=fuzzer: the fuzz harnesses are not built")
  endif()
endif()
