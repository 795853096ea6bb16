localrules:
    skipped,
    index,


rule skipped:
    """The names the workflow cannot process, with the reason, one a line."""
    output:
        "results/logs/skipped.tsv",
    params:
        # As hex: a name that is not UTF-8 passes through Snakemake's records unchanged.
        skipped=[(raw.hex(), reason) for raw, reason in SKIPPED],
    run:
        with open(output[0], "wb") as f:
            for raw, reason in params.skipped:
                f.write(bytes.fromhex(raw) + b"\t" + reason.encode("utf-8") + b"\n")


rule index:
    """The batch page, from the maps the slides' jobs wrote."""
    input:
        figures=expand("results/map/{stem}_figures.txt", stem=SLIDE_FILES),
        skipped="results/logs/skipped.tsv",
    output:
        "results/map/index.html",
    log:
        "results/logs/index.log",
    params:
        slides=list(SLIDE_FILES.values()),
        tmacut_map=config["tmacut_map"],
    shell:
        # Exit status 1 only says that some slide could not be cut; the page lists it.
        "{params.tmacut_map:q} --index-only -o results/map --cells results/cells "
        "--skipped {input.skipped:q} -- {params.slides:q} > {log:q} 2>&1 || test $? -eq 1"
