localrules:
    skipped,
    index,


rule skipped:
    """The names the workflow cannot process, with the reason, one a line."""
    output:
        "results/logs/skipped.tsv",
    log:
        "results/logs/skipped.log",
    params:
        script=os.path.join(SCRIPTS, "write_skipped.py"),
        # As hex: a name that is not UTF-8 passes through Snakemake and the shell unchanged.
        skipped=[field for raw, reason in SKIPPED for field in (raw.hex(), reason)],
    conda:
        "../envs/tmacut.yaml"
    shell:
        "python3 {params.script:q} {output:q} {params.skipped:q} > {log:q} 2>&1"


rule index:
    """The batch page, from the maps the slides' jobs wrote."""
    input:
        records=expand("results/map/{stem}_record.json", stem=SLIDE_FILES),
        skipped="results/logs/skipped.tsv",
    output:
        "results/map/index.html",
    log:
        "results/logs/index.log",
    params:
        slides=list(SLIDE_FILES.values()),
        tmacut_map=config["tmacut_map"],
        # A slide gone from the folder takes its maps and cells with it.
        gone=os.path.join(SCRIPTS, "remove_gone_slides.py"),
        stems=[stem.encode("utf-8", "surrogateescape").hex() for stem in SLIDE_FILES],
    conda:
        "../envs/tmacut.yaml"
    shell:
        # Exit status 1 only says that some slide could not be cut; the page lists it.
        # The last line of the log is the batch's summary ("18 cut, 2 to check, 0 not
        # cut; the page: ..."), shown with the workflow's own output.
        "python3 {params.gone:q} {params.stems:q} && "
        "{{ {params.tmacut_map:q} --index-only -o results/map --cells results/cells "
        "--skipped {input.skipped:q} -- {params.slides:q} > {log:q} 2>&1 || test $? -eq 1; }} "
        "&& tail -n 1 {log:q}"
