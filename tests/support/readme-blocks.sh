# The fenced blocks of a Markdown guide (docs/admin.md), for the tests that run a set-up step as
# the guide writes it, and for the packages' set-up examples.
# Source it after setting `readme`.
#   readme_block TEXT first   the first block whose first line is TEXT (literal)
#   readme_block TEXT holds   the first block with a line holding TEXT
# Prints the block's lines without its fences, nothing when there is no such block.
readme_block() {
  awk -v want="$1" -v mode="$2" '
    /^```/ { if (inside) { if (found) exit; inside = 0; n = 0; buf = ""; next } inside = 1; next }
    inside {
      n++
      if ((mode == "first" && n == 1 && $0 == want) || (mode == "holds" && index($0, want))) found = 1
      buf = buf $0 "\n"
    }
    END { if (found) printf "%s", buf }' "$readme"
}

# The block that starts with the line "# PATH" (the file it is meant for), without that line;
# fails, saying so, when the guide has none.
readme_file_block() {
  local block
  block="$(readme_block "# $1" first)"
  if [ -z "$block" ]; then
    echo "FAIL: $readme has no block for $1 (a block whose first line is \"# $1\")" >&2
    return 1
  fi
  printf '%s\n' "$block" | tail -n +2
}
