# One place for the compile options of every target of the project.
function(ondivar_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow=local -Wno-missing-field-initializers
                                           -ffp-contract=off)
  if(ONDIVAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ONDIVAR_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
