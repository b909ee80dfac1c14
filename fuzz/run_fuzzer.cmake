# cmake -DFUZZER=<target> -DSEEDS=<seed dir> -DSECONDS=<n> -DOPTIONS=<flag|flag...> -DWORK=<folder>
#       -P run_fuzzer.cmake
# Fuzzes for SECONDS from the seeds, writing new inputs into WORK/corpus
# (emptied first) and a reproducer of any finding into WORK/; fails on a finding.
string(REPLACE "|" ";" options "${OPTIONS}")
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} ${options} -print_final_stats=1
                        -artifact_prefix=${WORK}/ ${WORK}/corpus ${SEEDS}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault (status ${status}); its reproducer is in ${WORK}/")
endif()
