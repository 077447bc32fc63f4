# VEMORA_SANITIZE selects one sanitizer set for every target, JUCE included, so that the
# instrumented code sees all memory and atomics:
#   address   AddressSanitizer with UndefinedBehaviorSanitizer
#   thread    ThreadSanitizer
set(VEMORA_SANITIZE "" CACHE STRING "Sanitizers to build with: address, thread or empty")
set_property(CACHE VEMORA_SANITIZE PROPERTY STRINGS "" address thread)

function(vemora_apply_sanitizers target)
    if(VEMORA_SANITIZE STREQUAL "address")
        set(flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    elseif(VEMORA_SANITIZE STREQUAL "thread")
        set(flags -fsanitize=thread -fno-omit-frame-pointer)
    elseif(VEMORA_SANITIZE STREQUAL "")
        return()
    else()
        message(FATAL_ERROR "Unknown VEMORA_SANITIZE value: ${VEMORA_SANITIZE}")
    endif()
    target_compile_options(${target} PRIVATE ${flags})
    target_link_options(${target} PUBLIC ${flags})
endfunction()
