"""The names the workflow cannot process, with the reason, one a line:
"name<TAB>reason". Names are written as the bytes they are (given as hex, so
that a name that is not UTF-8 passes through Snakemake unchanged)."""
with open(snakemake.output[0], "wb") as out:  # noqa: F821 - given by Snakemake
    for name_hex, reason in snakemake.params.skipped:  # noqa: F821
        out.write(b"".join([bytes.fromhex(name_hex), b"\t", reason.encode("utf-8"), b"\n"]))
