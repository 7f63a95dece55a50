# The fuzz targets, each <name>_fuzzer.cpp with its seeds in corpus/<name>/. Read by the libFuzzer
# build, by the corpus replay tests, and (through the list the fuzz build writes) by
# scripts/fuzz.sh.
set(PIKO_FUZZ_TARGETS line_reader tree_line item_list item_line old_export archive_export)
