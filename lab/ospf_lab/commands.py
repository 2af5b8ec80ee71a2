"""Running the programs the lab drives (ip, nft, ospf-sim), each with a bound."""

import subprocess


class CommandError(Exception):
    """A program failed; the message says which and what it printed."""


def run(argv, input_text=None, timeout=60, check=True):
    """Runs argv to completion; returns its standard output as text."""
    try:
        done = subprocess.run(argv, input=input_text, capture_output=True, text=True,
                              timeout=timeout, check=False)
    except FileNotFoundError as e:
        raise CommandError(f"{argv[0]}: not found ({e.strerror})") from e
    except subprocess.TimeoutExpired as e:
        raise CommandError(f"{' '.join(argv)}: no answer within {timeout} s") from e
    if check and done.returncode != 0:
        why = (done.stderr or done.stdout).strip()
        raise CommandError(f"{' '.join(argv)}: exit {done.returncode}: {why}")
    return done.stdout


def in_netns(ns, argv):
    """argv run inside network namespace ns."""
    return ["ip", "netns", "exec", ns] + list(argv)
