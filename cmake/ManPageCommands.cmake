# Writes the help of each velquin-cli command as a section for help2man's
# --include, so the man page documents the commands' options too.
# cmake -DCLI=velquin-cli -DOUT=file -P ManPageCommands.cmake
set(text "[BEFEHLE IM EINZELNEN]\n")
foreach(command settings statements convert run schedule log
        "settings show" "settings set" "statements list" "statements add" "statements set"
        "statements delete" "schedule add" "schedule list" "schedule remove")
    separate_arguments(words UNIX_COMMAND "${command}")
    execute_process(COMMAND "${CLI}" ${words} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "velquin-cli ${command} --help failed")
    endif()
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "\n\\." "\n\\\\&." help "${help}")
    string(APPEND text ".SS \"velquin-cli ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE "${OUT}" "${text}")
