# Sourced by the fuzz scripts, from the project's top folder: sets fuzz_targets to the fuzz
# targets, one for each folder of tests/fuzz/corpus (tests/fuzz/CMakeLists.txt finds them the same
# way), each with its program tests/fuzz/fuzz_FOLDER.cpp.
fuzz_targets=(tests/fuzz/corpus/*/)
fuzz_targets=("${fuzz_targets[@]%/}")
fuzz_targets=("${fuzz_targets[@]##*/}")
