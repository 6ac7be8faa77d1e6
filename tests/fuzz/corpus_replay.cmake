# Each fuzz target's check function with a main that replays its corpus,
# a test of its own: an input a fuzzer found stays fixed.
function(trlog_add_corpus_replay name target_source corpus)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target_source}
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus_replay.cpp)
  target_link_libraries(${name} PRIVATE trlog_core trc_parts)
  add_test(NAME ${ARGN} COMMAND ${name}
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${corpus})
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT 300)
endfunction()

trlog_add_corpus_replay(split_corpus_replay split_fuzzer.cpp corpus
  FuzzCorpus.SplitTargetPassesItsChecksOnEveryInput)
if(TRLOG_WITH_SCREEN)
  trlog_add_corpus_replay(screen_corpus_replay screen_fuzzer.cpp screen_corpus
    FuzzCorpus.ScreenTargetPassesItsChecksOnEveryInput)
  target_link_libraries(screen_corpus_replay PRIVATE trc_screen_oracle)
endif()
