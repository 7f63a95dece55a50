# The hardening Debian gives the programs it packages (dpkg-buildflags), for what the package
# ships: the program and the libraries it is made of. The sanitizer and fuzz builds check more
# than fortified functions and do not mix with them.
if(PIKO_SANITIZE OR PIKO_FUZZ)
  return()
endif()
get_property(piko_engine_layers GLOBAL PROPERTY PIKO_ENGINE_LAYERS)
foreach(shipped ${piko_engine_layers} piko_report piko_cli piko_window_model piko_window piko2fennick)
  if(TARGET ${shipped})
    target_compile_options(${shipped} PRIVATE -fstack-protector-strong -D_FORTIFY_SOURCE=2)
  endif()
endforeach()
target_link_options(piko2fennick PRIVATE -Wl,-z,relro -Wl,-z,now)
