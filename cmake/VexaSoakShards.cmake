# vexa_add_soak_shards(K N): N ctest entries that share out one soak of
# vexa-tests, `vexa-tests --soak K --shard i/N` for i from 0 to N - 1, named
# vexa-tests/soak-shard/<i>-of-<N>. Each walks only its own cases, so
# `ctest -j` runs the shards of a long soak side by side; together they walk
# every case of `--soak K` exactly once.
function(vexa_add_soak_shards soak shards)
  if(NOT soak MATCHES "^[1-9][0-9]*$" OR NOT shards MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "vexa_add_soak_shards(K N) takes two whole numbers of at least 1, "
                        "not '${soak}' and '${shards}'")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE 0 ${last})
    add_test(NAME vexa-tests/soak-shard/${index}-of-${shards}
      COMMAND vexa-tests --soak ${soak} --shard ${index}/${shards})
  endforeach()
endfunction()
