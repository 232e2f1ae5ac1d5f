#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that a manual page lists the options its program's --help lists,
and no others; and, for a program whose help has a "Commands:" (or
"Subcommands:") list, the same commands, and the options that each
command's own --help lists too.

The page is its scdoc source: an option it lists is written in bold
(*--key*), a command is a bold word at the start of a line in its COMMANDS
section.

Usage: check_man_page.py PAGE.scd PROGRAM
"""

import re
import subprocess
import sys
from pathlib import Path

# An option word: one or two dashes and a letter, not inside another word
# ("front-desk") and not a number ("-1.5").
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")
BOLD_OPTION = re.compile(r"\*(--?[A-Za-z][\w-]*)\*")
BOLD_COMMAND = re.compile(r"^\*([a-z][\w-]*)\*", re.MULTILINE)


COMMANDS_HEADING = re.compile(r"^(?:sub)?commands:\n", re.IGNORECASE | re.MULTILINE)


def help_text(program: str, *words: str) -> str:
    result = subprocess.run([program, *words, "--help"], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise SystemExit(f"{program} {' '.join(words)} --help exited with {result.returncode}: {result.stderr}")
    return result.stdout


def help_commands(text: str) -> set:
    """The first word of each two-space-indented line of the commands list."""
    heading = COMMANDS_HEADING.search(text)
    if not heading:
        return set()
    listing = text[heading.end() :].split("\n\n", 1)[0]
    return {line.split()[0] for line in listing.splitlines() if re.match(r"  \S", line)}


def page_section(page: str, name: str) -> str:
    match = re.search(rf"^# {name}\n(.*?)(?=^# |\Z)", page, re.MULTILINE | re.DOTALL)
    return match.group(1) if match else ""


def compare(what: str, page_name: str, page: set, program: set) -> list:
    problems = []
    for word in sorted(program - page):
        problems.append(f"{page_name} does not list the {what} {word} that --help lists")
    for word in sorted(page - program):
        problems.append(f"{page_name} lists the {what} {word} that --help does not")
    return problems


def main(argv: list) -> int:
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    page_path, program = Path(argv[1]), argv[2]
    page = page_path.read_text(encoding="utf-8")
    text = help_text(program)
    commands = help_commands(text)
    options = set(OPTION.findall(text))
    for command in sorted(commands):
        options |= set(OPTION.findall(help_text(program, command)))
    problems = compare("option", page_path.name, set(BOLD_OPTION.findall(page)), options)
    if commands:
        listed = set(BOLD_COMMAND.findall(page_section(page, "COMMANDS")))
        problems += compare("command", page_path.name, listed, commands)
    for problem in problems:
        print(problem)
    print(f"{page_path.name}: {'in step with' if not problems else 'out of step with'} {Path(program).name} --help")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
