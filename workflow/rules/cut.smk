rule cut:
    """tmacut-map on one slide: its map, and its cells cut in the same
    decoding, after the background step. A slide that cannot be cut is
    recorded, not retried: its report is in its log and on the batch page."""
    input:
        png=png_of,
        scale=scale_of,
    output:
        tsv="results/map/{stem}_cells.tsv",
        geojson="results/map/{stem}_cells.geojson",
        svg="results/map/{stem}_map.svg",
        figures="results/map/{stem}_figures.txt",
    log:
        "results/logs/{stem}.log",
    params:
        script=os.path.join(SCRIPTS, "cut_slide.sh"),
        failed_map=os.path.join(SCRIPTS, "write_failed_map.py"),
        scale_file=lambda wildcards, input: input.scale[0] if input.scale else "none",
        scan=lambda wildcards: SLIDE_FILES[wildcards.stem],
        cut_level=lambda wildcards: (
            "none"
            if config.get("cut_level") is None or not is_whole_slide(wildcards.stem)
            else str(config["cut_level"])
        ),
        tmacut_map=config["tmacut_map"],
        background=config["background"],
    resources:
        mem_mb=memory_mb,
    conda:
        "../envs/tmacut.yaml"
    shell:
        "bash {params.script:q} {wildcards.stem:q} {input.png:q} {params.scale_file:q} "
        "{params.tmacut_map:q} {params.background:q} {params.failed_map:q} {params.scan:q} "
        "{params.cut_level:q} > {log:q} 2>&1"
