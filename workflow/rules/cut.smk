rule cut:
    """tmacut-map on one slide: its map, and its cells cut in the same
    reading, after the background step. A whole-slide scan's level is read
    straight into memory (and its cells, with cut_level, from that level,
    region by region). A slide that cannot be cut is recorded, not retried:
    its report is in its log and on the batch page."""
    input:
        lambda wildcards: SLIDE_FILES[wildcards.stem],
    output:
        tsv="results/map/{stem}_cells.tsv",
        geojson="results/map/{stem}_cells.geojson",
        svg="results/map/{stem}_map.svg",
        figures="results/map/{stem}_figures.txt",
    log:
        "results/logs/{stem}.log",
    params:
        script=os.path.join(SCRIPTS, "cut_slide.sh"),
        tmacut_map=config["tmacut_map"],
        background=config["background"],
        options=map_options,
    resources:
        mem_mb=memory_mb,
    conda:
        "../envs/tmacut.yaml"
    shell:
        "bash {params.script:q} {wildcards.stem:q} {input:q} {params.tmacut_map:q} "
        "{params.background:q} {params.options:q} > {log:q} 2>&1"
