# marnovi_library(name SOURCES ... DEPS ...)
# One static library per folder; a folder without sources yet is an interface library.
function(marnovi_library name)
  cmake_parse_arguments(ML "" "" "SOURCES;DEPS" ${ARGN})
  if(ML_SOURCES)
    add_library(${name} STATIC ${ML_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ML_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ML_DEPS})
  endif()
endfunction()

# Environment of tests without a GL context: leak detection on.
set(MARNOVI_UNIT_ENV "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
                     "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
                     "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
                     "SDL_AUDIODRIVER=dummy")

# marnovi_test(lib SOURCES ... DEPS ... LABELS unit gl e2e x11 [XVFB_SCREEN WxHxD]
#              [THREADS gtest-filter])
# One test program per library. Suites named Gl* need a GL context, E2e* run child
# processes, X11* need a real X server (run under xvfb-run, screen 1024x768x24 unless
# XVFB_SCREEN says otherwise); the rest are unit tests. THREADS names the suites (none of them
# Gl*, E2e* or X11*) whose threads share state: a build with MARNOVI_TSAN runs those alone, as
# <lib>.tsan (label tsan), and no other test of the program.
function(marnovi_test lib)
  cmake_parse_arguments(MT "" "XVFB_SCREEN;THREADS" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT MT_XVFB_SCREEN)
    set(MT_XVFB_SCREEN "1024x768x24")
  endif()
  set(exe test_${lib})
  add_executable(${exe} ${MT_SOURCES})
  target_link_libraries(${exe} PRIVATE ${MT_DEPS} testsupport GTest::gtest GTest::gtest_main)
  set(base_env ${MARNOVI_UNIT_ENV})
  if(MARNOVI_TSAN)
    # The OpenMP runtime (the MIDI synthesizer loads its sound font on OpenMP threads) works
    # together in ways ThreadSanitizer cannot see: it gets one thread.
    if(MT_THREADS)
      add_test(NAME ${lib}.tsan COMMAND ${exe} --gtest_filter=${MT_THREADS})
      set_tests_properties(${lib}.tsan PROPERTIES LABELS tsan ENVIRONMENT
                           "TSAN_OPTIONS=halt_on_error=1;SDL_AUDIODRIVER=dummy;OMP_NUM_THREADS=1")
    endif()
    return()
  endif()
  set(gl_env "ASAN_OPTIONS=detect_leaks=0" "SDL_VIDEODRIVER=offscreen"
             "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" "SDL_AUDIODRIVER=dummy")
  foreach(label ${MT_LABELS})
    if(label STREQUAL "unit")
      add_test(NAME ${lib}.unit COMMAND ${exe} --gtest_filter=-Gl*:E2e*:X11*)
      set_tests_properties(${lib}.unit PROPERTIES LABELS unit ENVIRONMENT "${base_env}")
    elseif(label STREQUAL "gl")
      add_test(NAME ${lib}.gl COMMAND ${exe} --gtest_filter=Gl*)
      set_tests_properties(${lib}.gl PROPERTIES LABELS gl ENVIRONMENT "${gl_env}")
    elseif(label STREQUAL "e2e")
      add_test(NAME ${lib}.e2e COMMAND ${exe} --gtest_filter=E2e*)
      set_tests_properties(${lib}.e2e PROPERTIES LABELS e2e ENVIRONMENT "${base_env}")
    elseif(label STREQUAL "x11")
      add_test(NAME ${lib}.x11 COMMAND xvfb-run -a -s "-screen 0 ${MT_XVFB_SCREEN}" $<TARGET_FILE:${exe}> --gtest_filter=X11*)
      set_tests_properties(${lib}.x11 PROPERTIES LABELS gl ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;SDL_AUDIODRIVER=dummy")
    endif()
  endforeach()
endfunction()
