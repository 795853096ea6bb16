#!/usr/bin/env python3
"""The names the workflow cannot process, with the reason, one a line:
"name<TAB>reason". Each name comes as hex, so that a name that is not UTF-8
passes through Snakemake and the shell unchanged, and is written as the
bytes it is.

usage: write_skipped.py OUT [NAME_HEX REASON] ..."""
import sys


def main():
    out, pairs = sys.argv[1], sys.argv[2:]
    with open(out, "wb") as f:
        for name_hex, reason in zip(pairs[0::2], pairs[1::2]):
            f.write(b"".join([bytes.fromhex(name_hex), b"\t", reason.encode("utf-8"), b"\n"]))


if __name__ == "__main__":
    main()
