"""quenmar-cli's JSON as Python's json reads it, line by line, for every
command: one object for each line of input or call, with the names of the
TSV header, and null in every name of a line or call that failed.

    python3 tests/cli/json_lines.py <quenmar-cli>
"""
import json
import subprocess
import sys

CLI = sys.argv[1]

# Each command with input whose second line fails, or a call and whether it fails.
RUNS = [
    (["r2z"], ["0.5", "0", "-.3"]),
    (["z2r"], ["1", "x", "-1"]),
    (["test"], ["0.5 50", "0.3 x", "0.2 100"]),
    (["power", "--alternative", "less"], ["-0.3 50", "", "-0.2 80"]),
    (["n", "--method", "approx"], ["0.3", "0", "-.5"]),
    (["ci", "0.5", "50"], False),
    (["ci", "0.5", "3"], True),
    (["compare", "0.5", "100", "0.3", "120"], False),
    (["dependent", "103", "--r12", ".5", "--r34", ".6", "--r13", ".8", "--r14", ".5", "--r23", ".5", "--r24", ".7"],
     False),
    (["average", "--random", "0.5:40", "0.6:90", "0.4:25"], False),
    (["average", "--random", "0.5:40"], True),
]


def output(args, input_lines, form):
    text = "".join(line + "\n" for line in input_lines) if isinstance(input_lines, list) else ""
    run = subprocess.run([CLI, *args, "--format", form], input=text, capture_output=True, text=True, check=False)
    return run.stdout


problems = []
for args, lines in RUNS:
    failed = [False, True, False] if isinstance(lines, list) else [lines]
    header = output(args, lines, "tsv").split("\n")[0].split("\t")
    objects = [json.loads(line) for line in output(args, lines, "json").splitlines()]
    label = " ".join(args)
    if len(objects) != len(failed):
        problems.append(f"{label}: {len(objects)} objects, not {len(failed)}")
        continue
    for number, (obj, fails) in enumerate(zip(objects, failed), 1):
        if list(obj) != header:
            problems.append(f"{label}: object {number} names {list(obj)}, the header {header}")
        if all(value is None for value in obj.values()) != fails:
            problems.append(f"{label}: object {number} {'has values' if fails else 'is all null'}")
if problems:
    print("\n".join(problems))
    sys.exit(1)
print(f"json read {len(RUNS)} outputs as expected")
