cmake_minimum_required(VERSION 3.20)
# Makes one manual page (cmake -P): the scdoc source IN with @VERSION@ set to VERSION and, when
# STEPS names a file, the line @STEP_TYPES@ replaced by that file's text, through scdoc into the
# page OUT, compressed as Debian keeps its manual pages.
file(READ ${IN} text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
if(STEPS)
  file(READ ${STEPS} steps)
  string(REPLACE "@STEP_TYPES@\n" "${steps}" text "${text}")
endif()
file(WRITE ${OUT}.scd "${text}")
execute_process(COMMAND ${SCDOC} INPUT_FILE ${OUT}.scd OUTPUT_FILE ${OUT}.roff
                ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc ${IN}: ${error}")
endif()
execute_process(COMMAND gzip -9nc ${OUT}.roff OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUT}.roff failed")
endif()
file(REMOVE ${OUT}.scd ${OUT}.roff)
