# One place for the warning policy; CI turns the warnings into errors.
function(bootcrest_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<COMPILE_LANGUAGE:CXX>:-Wsuggest-override>)
  if(BOOTCREST_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
