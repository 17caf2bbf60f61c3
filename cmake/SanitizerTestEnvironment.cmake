# Read by CTest before any test of a sanitizer build runs (TEST_INCLUDE_FILES
# of the top folder), so every test and every program it starts gets these,
# however ctest is called. Qt and fontconfig keep process-lifetime caches that
# LeakSanitizer would report as leaks.
set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=0")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
# A race fails the test that shows it (exit status 66).
set(ENV{TSAN_OPTIONS} "halt_on_error=1:second_deadlock_stack=1")
