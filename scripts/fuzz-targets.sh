# Sourced by the fuzz scripts, from the project's top folder: sets fuzz_targets to the fuzz
# targets, one for each folder of tests/fuzz/corpus (tests/fuzz/CMakeLists.txt finds them the same
# way), each with its program tests/fuzz/fuzz_FOLDER.cpp.
fuzz_targets=(tests/fuzz/corpus/*/)
fuzz_targets=("${fuzz_targets[@]%/}")
fuzz_targets=("${fuzz_targets[@]##*/}")
# The longest input libFuzzer makes for each target (its own default follows the corpus): the
# language server's messages and their JSON go up to 1 MiB, so deep nesting and long frames are
# made, not only replayed.
declare -A fuzz_max_len_of=([lsp_messages]=1048576 [lsp_json]=1048576)
# Prints the -max_len flag of target $1, or nothing.
fuzz_max_len_flag() {
  if [ -n "${fuzz_max_len_of[$1]:-}" ]; then echo "-max_len=${fuzz_max_len_of[$1]}"; fi
}
