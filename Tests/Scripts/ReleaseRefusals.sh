#!/usr/bin/env bash
# scripts/release refuses, before building anything, a release that has some
# but not all of a feature's settings; each case names what is missing.
set -u
release=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: > "$scratch/key.txt"
base=(--releases https://releases.example.org --feed-key AAAA)
failures=0
check() {
  local expected=$1
  shift
  local output
  if output=$("$release" 7 "$scratch/key.txt" "$scratch/out" "$@" 2>&1); then
    echo "accepted: $*"; failures=$((failures + 1)); return
  fi
  case $output in
    *"$expected"*) ;;
    *) echo "for $*: expected \"$expected\", got \"$output\""; failures=$((failures + 1)) ;;
  esac
  [ ! -e "$scratch/out" ] || { echo "wrote output for $*"; failures=$((failures + 1)); }
}
check "needs --releases URL" --feed-key AAAA
check "needs --feed-key B64" --releases https://releases.example.org
check "has --maker-name --privacy-email but not --maker-address --privacy-authority" "${base[@]}" \
  --maker-name "Example Maker" --privacy-email privacy@example.org
check "has --demo-sha256 but not --demo-size" "${base[@]}" --demo-sha256 "$(printf '0%.0s' {1..64})"
check "--model-list-pq-keys needs --model-list-keys" "${base[@]}" --model-list-pq-keys BBBB
check "--releases must be an https address" --releases http://releases.example.org --feed-key AAAA
check "--website is empty" "${base[@]}" --website ""
check "unknown setting --bogus" "${base[@]}" --bogus 1
check "--crash-reports-host is given twice" "${base[@]}" --crash-reports-host a.example.org --crash-reports-host b.example.org
exit $((failures > 0))
