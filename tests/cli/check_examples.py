"""The examples of quenmar-cli that the README and the manual page show, run
as they are written: each "$ command" in a console block of README.md and in
the EXAMPLES of the manual page, in bash, with the program first on the PATH,
standard error after standard output as a terminal shows it; what it prints
must be the lines that follow it there.

    check_examples.py <quenmar-cli> <README.md> <manual page>
"""
import os
import re
import subprocess
import sys
import tempfile


def readme_examples(path):
    """(command, expected lines) of every console block."""
    examples, block = [], None
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith("```console"):
            block = []
        elif line.startswith("```") and block is not None:
            examples += parsed(block)
            block = None
        elif block is not None:
            block.append(line)
    return examples


def manual_examples(path):
    """The same from the manual page's EXAMPLES (.nf to .fi), roff's escapes undone."""
    text = open(path, encoding="utf-8").read()
    section = text[text.index(".SH EXAMPLES"):]
    body = section[section.index(".nf\n") + 4:section.index("\n.fi")]
    lines = [re.sub(r"\\(.)", lambda m: {"-": "-", "e": "\\", "&": ""}.get(m.group(1), m.group(0)), line)
             for line in body.splitlines()]
    return parsed(lines)


def parsed(lines):
    examples = []
    for line in lines:
        if line.startswith("$ "):
            # A comment after the command says what it prints.
            examples.append((re.sub(r"\s+# .*$", "", line[2:]), []))
        elif examples:
            examples[-1][1].append(line)
    return examples


def main(program, readme, manual):
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(program)) + os.pathsep + os.environ["PATH"])
    failures = 0
    examples = [("README.md", example) for example in readme_examples(readme)]
    examples += [("manual page", example) for example in manual_examples(manual)]
    with tempfile.TemporaryDirectory() as folder:
        for where, (command, expected) in examples:
            if "quenmar-cli" not in command and not command.startswith("cat "):
                continue
            run = subprocess.run(["bash", "-c", command], cwd=folder, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, timeout=600)
            shown = run.stdout.splitlines()
            if shown != expected:
                failures += 1
                print(f"{where}: $ {command}\n  shows:  {expected}\n  prints: {shown}")
    print(f"{len(examples) - failures} passed, {failures} failed")
    return 1 if failures or not examples else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
