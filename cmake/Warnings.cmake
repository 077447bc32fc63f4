# Strict warnings, as errors, for our own targets only. JUCE's headers reach our code as system
# headers (see the vemora_juce target), so their warnings stay out of this.
function(vemora_apply_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /WX)
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Werror
            -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
            -Wconversion -Wsign-conversion -Wdouble-promotion -Wformat=2
            -Wunused)
    endif()
endfunction()
