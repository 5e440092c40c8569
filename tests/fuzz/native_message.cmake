# The native-messaging host's decoding (after fuzz.cmake, which defines scoop_fuzz_target).
if(SCOOP_FUZZ)
  target_compile_options(scoop_clip_messages PRIVATE -fsanitize=fuzzer-no-link ${SCOOP_FUZZ_SANITIZERS})
  target_link_options(scoop_clip_messages INTERFACE -fsanitize=address,undefined)
endif()
scoop_fuzz_target(native_message LIBS scoop_clip_messages)
