#!/usr/bin/env bash
# quenmar-cli r2z on a million six-decimal lines, against the floor program
# of bench/cli/r2z_floor.cpp, in one run: the CPU time (user + system) of
# each, the lowest of ROUNDS rounds, and the ratio; then the other forms.
#
# Usage: bench/cli/r2z_speed.sh <quenmar-cli> <r2z_floor> [ROUNDS]
set -euo pipefail
cli=${1:?usage: r2z_speed.sh <quenmar-cli> <r2z_floor> [ROUNDS]}
floor=${2:?usage: r2z_speed.sh <quenmar-cli> <r2z_floor> [ROUNDS]}
rounds=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A million r with six decimals, each within (-1, 1), from a fixed seed.
python3 - "$work/lines" <<'PY'
import random, sys
random.seed(1000000)
with open(sys.argv[1], "w") as f:
    for _ in range(1000000):
        f.write(("-" if random.random() < 0.5 else "") + "0.%06d\n" % random.randrange(1, 1000000))
PY

# CPU seconds of one run: user + system of the child, to the microsecond.
cpu() {
  python3 - "$work/lines" "$@" <<'PY'
import resource, subprocess, sys
with open(sys.argv[1], "rb") as lines:
    subprocess.run(sys.argv[2:], stdin=lines, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f" % (usage.ru_utime + usage.ru_stime))
PY
}
lowest() {
  local best="" t
  for _ in $(seq "$rounds"); do
    t=$(cpu "$@")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

floor_time=$(lowest "$floor")
text_time=$(lowest "$cli" r2z)
printf '%-22s %6s s CPU\n' "floor" "$floor_time"
printf '%-22s %6s s CPU  %sx the floor\n' "r2z (text)" "$text_time" \
  "$(awk -v a="$text_time" -v b="$floor_time" 'BEGIN { printf "%.2f", a / b }')"
for form in tsv csv json apa; do
  t=$(lowest "$cli" r2z --format "$form")
  printf '%-22s %6s s CPU  %sx the text form\n' "r2z --format $form" "$t" \
    "$(awk -v a="$t" -v b="$text_time" 'BEGIN { printf "%.2f", a / b }')"
done
