# Sourced by the end-to-end scripts (tests/support/e2e.sh) and by the
# checks in a clean root, which have nothing else of them.
# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; fails (1)
# when SECONDS have passed without.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
